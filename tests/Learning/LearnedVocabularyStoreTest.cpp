/*
 * Checks LearnedVocabularyStore against the bytes of its JSON file. Most tests write the file
 * through the fixture helpers, build a store on it, and then overwrite the file with the fixture's
 * sentinel. A later byte comparison then shows whether the store rewrote the file. Merge, remove
 * and replaceTerms cases compare both terms() in memory and the file's compact JSON. Loading,
 * clean-up and damaged-file cases check what a fresh store reads and what it leaves on disk.
 */
#include "Learning/LearnedVocabularyStore.h"

#include "Learning/StoreFileFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace murvane;

namespace {

QByteArray compact(const QStringList &terms)
{
    return QJsonDocument(QJsonArray::fromStringList(terms)).toJson(QJsonDocument::Compact);
}

// numbered(3) gives term0, term1, term2; the names are distinct, so no merge skips one as already
// known.
QStringList numbered(int count, const QString &prefix = QStringLiteral("term"))
{
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms.append(prefix + QString::number(i));
    return terms;
}

} // namespace

class LearnedVocabularyStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::StoreFileFixture> m_file;

private slots:
    void init()
    {
        // A fresh fixture before each test brings its own temporary home, and the store path is
        // formed inside it.
        m_file = std::make_unique<test::StoreFileFixture>(QStringLiteral("learned-vocabulary.json"));
    }
    void cleanup() { m_file.reset(); }

    // Each row: the list loaded, then one merge call per entry of `calls` (terms joined by "|").
    void merge_data()
    {
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QStringList>("calls");
        // The newest term of a run comes first in the expected list.
        QTest::addColumn<QStringList>("expected");
        // True: the file must end up as the compact expected list; false: it must still hold the
        // sentinel.
        QTest::addColumn<bool>("written");

        // Separate calls each put their term in front, so the later "bar" leads.
        QTest::newRow("one call each: newest first") << QStringList() << QStringList {"Foo", "bar"}
                                                     << QStringList {"bar", "Foo"} << true;
        // Within one call the terms also go in front one by one, so "Foo|bar" ends as bar, Foo.
        QTest::newRow("one call: the last given first") << QStringList() << QStringList {"Foo|bar"}
                                                        << QStringList {"bar", "Foo"} << true;
        QTest::newRow("in front of the old terms") << QStringList {"old"} << QStringList {"a1|b2|c3"}
                                                   << QStringList {"c3", "b2", "a1", "old"} << true;
        // A term matching a known one in any case is skipped; with nothing added, the file is not
        // rewritten.
        QTest::newRow("known in another case: nothing, no write")
            << QStringList {"kubernetes"} << QStringList {"Kubernetes"} << QStringList {"kubernetes"} << false;
        // X goes in first; x then matches it case-insensitively within the same call and is
        // skipped.
        QTest::newRow("repeated within one call: the first spelling") << QStringList() << QStringList {"X|x"}
                                                                       << QStringList {"X"} << true;
        // Splitting "" yields one empty string, which is skipped; a lone space is not empty and is
        // stored.
        QTest::newRow("empty string: nothing, no write") << QStringList() << QStringList {""} << QStringList() << false;
        QTest::newRow("a blank is kept as given") << QStringList() << QStringList {" "} << QStringList {" "} << true;
        QTest::newRow("kept untrimmed and uncased") << QStringList() << QStringList {" GitHub "}
                                                    << QStringList {" GitHub "} << true;
        // The case-insensitive match must take capital ẞ for ß here, and the final ς for Σ in the
        // next row; both rows expect no addition and no write.
        QTest::newRow("full Unicode lower case") << QStringList {QString::fromUtf8("straße")}
                                                 << QStringList {QString::fromUtf8("STRAẞE")}
                                                 << QStringList {QString::fromUtf8("straße")} << false;
        QTest::newRow("final sigma") << QStringList {QString::fromUtf8("όσος")} << QStringList {QString::fromUtf8("ΌΣΟΣ")}
                                     << QStringList {QString::fromUtf8("όσος")} << false;
        // A merge does not collapse duplicates already in the file: b2 goes in front, and both a1
        // and A1 stay.
        QTest::newRow("a loaded repeat stays") << QStringList {"a1", "A1"} << QStringList {"b2"}
                                               << QStringList {"b2", "a1", "A1"} << true;
    }
    void merge()
    {
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, expected);
        QFETCH(bool, written);
        test::writeBytes(m_file->path, compact(loaded));
        LearnedVocabularyStore store(m_file->path);
        // Confirms the store read the file as written before the sentinel replaces it.
        QCOMPARE(store.terms(), loaded);
        test::writeBytes(m_file->path, m_file->sentinel);

        for (const QString &call : calls)
            store.merge(call.split(QLatin1Char('|')));

        QCOMPARE(store.terms(), expected);
        if (written)
            QCOMPARE(test::readBytes(m_file->path), compact(expected));
        else
            QCOMPARE(test::readBytes(m_file->path), m_file->sentinel);
    }

    void mergeCutsToTheCap()
    {
        // A full file at the default cap: term0 … term199.
        test::writeBytes(m_file->path, compact(numbered(200)));
        LearnedVocabularyStore store(m_file->path);
        store.merge({QStringLiteral("new")});
        QCOMPARE(store.terms().size(), 200);
        QCOMPARE(store.terms().first(), QStringLiteral("new"));
        // 200 terms plus "new" is one too many, so the last entry, term199, is cut.
        QCOMPARE(store.terms().last(), QStringLiteral("term198")); // the oldest is gone
        QCOMPARE(QJsonDocument::fromJson(test::readBytes(m_file->path)).array().size(), 200);

        // A big merge keeps its last terms, which go in front.
        LearnedVocabularyStore small(m_file->path + QStringLiteral(".small"), 3);
        // With a cap of 3, x0 … x4 go in front as x4 … x0, and the cut keeps only x4, x3, x2.
        small.merge(numbered(5, QStringLiteral("x")));
        QCOMPARE(small.terms(), (QStringList {"x4", "x3", "x2"}));
    }

    void loadingKeepsTheFileAsItIs()
    {
        // 254 entries, past the cap, with padding, case duplicates and an empty string: loading
        // returns every one unchanged, so the cap and the skip rules act on merges, not on
        // reading.
        const QStringList terms = numbered(250) + QStringList {"  padded ", "dup", "DUP", ""};
        test::writeBytes(m_file->path, compact(terms));
        QCOMPARE(LearnedVocabularyStore(m_file->path).terms(), terms);
    }

    void remove_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("expected");
        // Removal matches in any case: "API" takes api, Api and API.
        QTest::newRow("every case alike") << "API" << QStringList {"GitHub", "Kubernetes"};
        QTest::newRow("no match: unchanged") << "REST" << QStringList {"api", "GitHub", "Api", "Kubernetes", "API"};
        // The row requires that İ not match a plain i, so GitHub stays.
        QTest::newRow("a dotted capital I keeps its dot") << QString::fromUtf8("GİTHUB")
                                                 << QStringList {"api", "GitHub", "Api", "Kubernetes", "API"};
        // Only Kubernetes, matched in another case, goes.
        QTest::newRow("exact other term") << "kubernetes" << QStringList {"api", "GitHub", "Api", "API"};
    }
    void remove()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, expected);
        // The list holds three case variants of api, so a single remove can take several entries.
        test::writeBytes(m_file->path, compact({"api", "GitHub", "Api", "Kubernetes", "API"}));
        LearnedVocabularyStore store(m_file->path);
        test::writeBytes(m_file->path, m_file->sentinel);

        store.remove(term);
        QCOMPARE(store.terms(), expected);
        QCOMPARE(test::readBytes(m_file->path), compact(expected)); // rewritten also when nothing matched
    }

    void replaceTermsWritesAsGiven()
    {
        // No file exists yet; replaceTerms still writes.
        LearnedVocabularyStore store(m_file->path);
        // Unlike merge, replaceTerms keeps a case duplicate as given.
        store.replaceTerms({QStringLiteral("b"), QStringLiteral("B")});
        QCOMPARE(store.terms(), (QStringList {"b", "B"}));
        QCOMPARE(test::readBytes(m_file->path), QByteArray("[\"b\",\"B\"]"));
        // An empty list is written as "[]", not left out.
        store.replaceTerms({});
        QCOMPARE(test::readBytes(m_file->path), QByteArray("[]"));
    }

    void startUpCleanUp_data()
    {
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QStringList>("kept");
        // "the" goes as a common word, "123" as having no letter; GPT-4 stays.
        QTest::newRow("common, digits and a term") << QStringList {"the", "123", "GPT-4"} << QStringList {"GPT-4"};
        // Common words are matched in any case: Maybe and OK go.
        QTest::newRow("common in any case") << QStringList {"Maybe", "OK", "Kubernetes"} << QStringList {"Kubernetes"};
        // The empty string, the blank, "42 %" and the emoji have no letter; k8s has one.
        QTest::newRow("no letter") << QStringList {"", " ", "42 %", QString::fromUtf8("🚀"), "k8s"}
                                   << QStringList {"k8s"};
        QTest::newRow("letters of any script") << QStringList {QString::fromUtf8("नमस्ते"), QString::fromUtf8("Zoë")}
                                               << QStringList {QString::fromUtf8("नमस्ते"), QString::fromUtf8("Zoë")};
        // The ASCII-apostrophe spelling is dropped, and the one with the typographic apostrophe is
        // kept.
        QTest::newRow("typographic apostrophe is kept") << QStringList {"let's", QString::fromUtf8("let’s")}
                                                        << QStringList {QString::fromUtf8("let’s")};
    }
    void startUpCleanUp()
    {
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, kept);
        test::writeBytes(m_file->path, compact(loaded));
        LearnedVocabularyStore store(m_file->path);
        test::writeBytes(m_file->path, m_file->sentinel);

        // The return value tells whether anything was dropped; only then is the file rewritten, so
        // the sentinel must survive when nothing went.
        const bool dropped = store.dropLetterlessAndCommonTerms();
        QCOMPARE(store.terms(), kept);
        QCOMPARE(dropped, kept != loaded);
        QCOMPARE(test::readBytes(m_file->path), dropped ? compact(kept) : m_file->sentinel);

        // The same content as the hints list loads whole: the clean-up is the learned list's only.
        const QString hints = AppPaths::supportDirectory() + QStringLiteral("/manual-hints.json");
        test::writeBytes(hints, compact(loaded));
        // The second store is only constructed, and it returns the list unfiltered: loading alone
        // drops nothing.
        QCOMPARE(LearnedVocabularyStore(hints).terms(), loaded);
    }

    // A member that is not a word costs that member only; a file that is no list, all of it.
    void undecodableEntriesAreLeftOutAndTheFileKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("kept");
        // A file whose top level is no array keeps nothing.
        QTest::newRow("an object") << QByteArray("{\"terms\":[\"a\"]}") << QStringList {};
        QTest::newRow("a number in the array") << QByteArray("[\"a\",1]") << QStringList {"a"};
        QTest::newRow("null in the array") << QByteArray("[\"a\",null]") << QStringList {"a"};
        // 1e999 is beyond the range of a double; only that member is lost, and a and b on either
        // side stay.
        QTest::newRow("1e999 in the array") << QByteArray("[\"a\", 1e999, \"b\"]") << QStringList {"a", "b"};
        // The unquoted word is not valid JSON, yet reading carries on past it and keeps "c".
        QTest::newRow("a bare word in the array") << QByteArray("[\"a\", b, \"c\"]") << QStringList {"a", "c"};
        // The only member is an array, not a word, so nothing is kept.
        QTest::newRow("nested array") << QByteArray("[[\"a\"]]") << QStringList {};
        QTest::newRow("a string") << QByteArray("\"a\"") << QStringList {};
        // Damaged: what came before the damage stays.
        QTest::newRow("truncated") << QByteArray("[\"a\",\"b") << QStringList {"a"};
        // Text after a complete list counts as damage, but the list before it is kept.
        QTest::newRow("text after the list") << QByteArray("[\"a\"] x") << QStringList {"a"};
        // An empty file also counts as damaged and is copied aside.
        QTest::newRow("empty file") << QByteArray() << QStringList {};
    }
    void undecodableEntriesAreLeftOutAndTheFileKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, kept);
        test::writeBytes(m_file->path, content);
        {
            LearnedVocabularyStore store(m_file->path);
            QCOMPARE(store.terms(), kept);
            // The error names the copy made beside the damaged file.
            QVERIFY(store.fileError().endsWith(QStringLiteral("it was kept as learned-vocabulary.json.corrupt")));
            store.merge({QString()}); // nothing added: no write
        }
        // The damaged file stays byte for byte, and the copy holds the same bytes.
        QCOMPARE(test::readBytes(m_file->path), content);
        QCOMPARE(test::readBytes(m_file->path + ".corrupt"), content);

        // A second store reads the still-damaged file and reports it again; a real merge then
        // rewrites the file with "fresh" in front of what was salvaged and clears the error, while
        // the copy stays as it was.
        LearnedVocabularyStore store(m_file->path);
        store.merge({QStringLiteral("fresh")});
        QVERIFY(store.fileError().isEmpty());
        QCOMPARE(LearnedVocabularyStore(m_file->path).terms(), QStringList {"fresh"} + kept);
        QCOMPARE(test::readBytes(m_file->path + ".corrupt"), content);
    }

    void readsAnyJsonWhitespace()
    {
        test::writeBytes(m_file->path, QByteArray("\n [ \"a\" ,\n\t\"b\\u00e9\" ] \n"));
        QCOMPARE(LearnedVocabularyStore(m_file->path).terms(), (QStringList {"a", QString::fromUtf8("bé")}));
    }

    void missingFileReadsEmptyAndIsNotCreated()
    {
        // A missing file means empty terms and no error; the clean-up reports nothing dropped, and
        // no file is created.
        LearnedVocabularyStore store(m_file->path);
        QVERIFY(store.terms().isEmpty());
        QVERIFY(store.fileError().isEmpty());
        QVERIFY(!store.dropLetterlessAndCommonTerms());
        QVERIFY(!QFile::exists(m_file->path));
    }
};

QTEST_GUILESS_MAIN(LearnedVocabularyStoreTest)
#include "LearnedVocabularyStoreTest.moc"
