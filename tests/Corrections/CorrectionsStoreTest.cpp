/*
 * Exercises CorrectionsStore's rule matching, its decoding of JSON rule files and its following of
 * the rule file on disk, with CorrectionsEditor rewriting that file the way the application does.
 * Before each test a fresh temporary home is made with an empty data folder, and m_path names
 * corrections.json inside it without creating it. The watch tests change the file by writing in
 * place or by replacing it atomically, then poll with QTRY until apply gives the new result.
 * Signal spies and a ListFollower check loadFailed and the row signals a list view would follow.
 */
#include "Corrections/CorrectionsEditor.h"
#include "Corrections/CorrectionsStore.h"

#include "testlib/HostileFile.h"
#include "testlib/ListFollower.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

// Opens the existing file and truncates it, so the path keeps the same inode and a watcher sees a
// modification rather than a replacement. A failing QVERIFY or QCOMPARE here is recorded but
// returns only from this helper, not from the calling test.
void writeInPlace(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// Temporary file renamed over the old one: the watched inode goes away.
void writeAtomically(const QString &path, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and commit renames it onto path, so nothing appears at
    // path until commit succeeds.
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
    QVERIFY(file.commit());
}

} // namespace

class CorrectionsStoreTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, so no test sees a rule file or folder left by another. The
    // data folder exists afterwards, but the rule file does not until a test writes it.
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        QVERIFY(m_home->isValid());
        m_folder = m_home->dataHome() + "/Murvane";
        QVERIFY(QDir().mkpath(m_folder));
        m_path = m_folder + "/corrections.json";
    }

    // Drops the temporary home so the next init starts from a new one.
    void cleanup() { m_home.reset(); }

    // Each row holds a rule map, an input text and the text apply must return. The rows pin
    // case-insensitive matching, literal phrases and replacements, boundary checks at the phrase
    // edges, exact separators and a single pass.
    void appliesRules_data()
    {
        QTest::addColumn<QVariantMap>("rules");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QVariantMap teh {{"teh", "the"}};
        // "Teh" matches without regard to case, but the replacement is inserted exactly as
        // written, lower-case "the" included.
        QTest::newRow("any case, replacement as written") << teh << "Teh cat saw teh dog" << "the cat saw the dog";
        QTest::newRow("empty text") << teh << "" << "";
        QTest::newRow("no rules") << QVariantMap() << "teh cat" << "teh cat";
        // The "ai" inside "said" is not replaced because a word character sits on both sides of
        // it; only the standalone "ai" is.
        QTest::newRow("not inside a word") << QVariantMap {{"ai", "AI"}} << "said ai" << "said AI";
        QTest::newRow("pattern characters are literal") << QVariantMap {{"a.b", "X"}} << "axb a.b" << "axb X";
        QTest::newRow("quantifier is literal") << QVariantMap {{"a+b", "sum"}} << "aab a+b" << "aab sum";
        // A word boundary is needed only on a side where the phrase has a word character.
        QTest::newRow("ends with a dot") << QVariantMap {{"ltd.", "Limited"}} << "Acme Ltd. and Acme Ltd."
                                         << "Acme Limited and Acme Limited";
        // "c++" ends with non-word characters, so "c++20" still matches at its start. "abc++" does
        // not, because the phrase starts with the word character "c" and a "b" comes before it.
        QTest::newRow("ends with pluses") << QVariantMap {{"c++", "C++"}} << "c++, c++20 and abc++"
                                          << "C++, C++20 and abc++";
        // The phrase starts with a dot, so no boundary is needed before it. It ends with the word
        // character "t", so ".network" fails at the far end.
        QTest::newRow("starts with a dot") << QVariantMap {{".net", ".NET"}} << "learn .net, not .network"
                                           << "learn .NET, not .network";
        QTest::newRow("dots inside and at the end") << QVariantMap {{"e.g.", "for example"}} << "fruit, e.g. apples"
                                                    << "fruit, for example apples";
        // ":)" has no word character on either side, so it matches even when glued to "thanks".
        QTest::newRow("punctuation only") << QVariantMap {{":)", "🙂"}} << "thanks:) and :)" << "thanks🙂 and 🙂";
        QTest::newRow("same separators") << QVariantMap {{"new york", "New York"}} << "new york"
                                         << "New York";
        // Separators are compared exactly: two spaces or a line break do not match the single
        // space in the phrase.
        QTest::newRow("two spaces differ") << QVariantMap {{"new york", "New York"}} << "new  york"
                                           << "new  york";
        QTest::newRow("line break differs") << QVariantMap {{"new york", "New York"}} << "new\nyork"
                                            << "new\nyork";
        // The replacement is inserted literally, with no $1, \1 or $0 group substitution.
        QTest::newRow("replacement is literal") << QVariantMap {{"price", "$1 \\1 \\$0"}} << "the price"
                                                << "the $1 \\1 \\$0";
        // Replaced text is not scanned again, so "hi" becomes "hi hi" once rather than growing.
        QTest::newRow("replacement holding its phrase runs once") << QVariantMap {{"hi", "hi hi"}} << "hi there"
                                                                  << "hi hi there";
        QTest::newRow("every match") << QVariantMap {{"gonna", "going to"}} << "gonna, GONNA; Gonna."
                                     << "going to, going to; going to.";
        // "cafés" is left alone because the "s" after the accented letter is a word character.
        QTest::newRow("accented word") << QVariantMap {{"café", "coffee"}} << "Café cafés café"
                                       << "coffee cafés coffee";
        // Case-insensitive matching is ICU's full case folding, one character to several.
        QTest::newRow("sharp s in the text") << QVariantMap {{"strasse", "street"}} << "die Straße hier"
                                             << "die street hier";
        QTest::newRow("sharp s in the phrase") << QVariantMap {{"straße", "street"}} << "DIE STRASSE"
                                               << "DIE street";
        QTest::newRow("ligature") << QVariantMap {{"office", "Office"}} << "the o\uFB03ce" << "the Office";
        // "नमस्तेजी" keeps its phrase because the Devanagari letters that follow are word
        // characters.
        QTest::newRow("Devanagari word") << QVariantMap {{"नमस्ते", "Namaste"}} << "नमस्ते दुनिया नमस्तेजी"
                                         << "Namaste दुनिया नमस्तेजी";
    }

    // Converts each row's QVariantMap values to strings to build the RuleMap. Then it requires the
    // live store and its frozen() snapshot to give the same result, so both apply the same rules.
    void appliesRules()
    {
        QFETCH(QVariantMap, rules);
        QFETCH(QString, text);
        QFETCH(QString, expected);

        RuleMap map;
        for (auto it = rules.constBegin(); it != rules.constEnd(); ++it)
            map.insert(it.key(), it.value().toString());
        CorrectionsStore store(map);
        QCOMPARE(store.apply(text), expected);
        QCOMPARE(store.frozen()->apply(text), expected);
    }

    // Each row holds the bytes of a rule file, whether fromJsonData returns a store for them, and
    // the result of applying that store to "teh x".
    void decodesRuleFiles_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("applied"); // to "teh x"

        QTest::newRow("rules") << QByteArray(R"({"teh": "the", "x": "y"})") << true << "the y";
        QTest::newRow("any white space") << QByteArray("\n\t{ \"teh\"\r\n :\t\"the\" }  \n") << true << "the x";
        QTest::newRow("empty object") << QByteArray("{}") << true << "teh x";
        // A rule the file cannot use costs that rule only.
        QTest::newRow("number value") << QByteArray(R"({"teh": "the", "x": 1})") << true << "the x";
        // 1e999 overflows a double and is not a string, so only that rule is dropped and "teh"
        // still loads.
        QTest::newRow("1e999 value") << QByteArray(R"({"x": 1e999, "teh": "the"})") << true << "the x";
        QTest::newRow("null value") << QByteArray(R"({"teh": null, "x": "y"})") << true << "teh y";
        QTest::newRow("nested object") << QByteArray(R"({"teh": {"a": "b"}})") << true << "teh x";
        QTest::newRow("array value") << QByteArray(R"({"teh": ["the"]})") << true << "teh x";
        // A phrase that is only a blank is dropped, and the other rule still applies.
        QTest::newRow("blank phrase") << QByteArray(R"({" ": "_", "teh": "the"})") << true << "the x";
        QTest::newRow("top-level array") << QByteArray(R"([{"teh": "the"}])") << false << "";
        QTest::newRow("top-level string") << QByteArray(R"("teh")") << false << "";
        // Input that stops mid-value is still accepted. The rule completed before the cut is kept,
        // and the unfinished "x" rule is lost.
        QTest::newRow("cut short") << QByteArray("{\"teh\": \"the\", \"x\": \"y") << true << "the x";
        // Empty input is rejected, like a top level that is not an object.
        QTest::newRow("empty") << QByteArray() << false << "";
    }

    void decodesRuleFiles()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        QFETCH(QString, applied);

        // value() is read only when the result holds a store, which fromJsonData gives only for an
        // accepted file.
        auto store = CorrectionsStore::fromJsonData(data);
        QCOMPARE(store.hasValue(), accepted);
        if (accepted)
            QCOMPARE(store.value()->apply("teh x"), applied);
    }

    // Plain writes, atomic replaces (the editor's way), a corrupt file, deletion and re-creation.
    void followsTheFileOnDisk()
    {
        // The editor writes the file first, and the store starts with the same rule, so only a
        // change read from disk can make apply return something else.
        CorrectionsEditor editor(m_path);
        editor.add("teh", "the");
        CorrectionsStore store(RuleMap {{"teh", "the"}});
        store.startWatching(m_path, 20ms);

        writeInPlace(m_path, R"({"teh": "THE"})");
        // QTRY_COMPARE_WITH_TIMEOUT re-evaluates store.apply until it equals the expected text or
        // 2000 ms pass.
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh"), QString("THE"), 2000);

        // Each atomic rewrite replaces the watched file; the watch must follow every time.
        for (const QString &text : {QString("one"), QString("two"), QString("three")}) {
            // Each add replaces the file atomically, giving the watch a new inode to pick up on
            // every pass.
            editor.add("teh", text);
            QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh"), text, 2000);
        }

        // A file that is not a rule file keeps the rules, and says so; the watch carries on.
        QSignalSpy loadFailed(&store, &CorrectionsStore::loadFailed);
        // The spy was created before this write, so the emission it causes is caught.
        writeAtomically(m_path, "broken");
        QTRY_VERIFY_WITH_TIMEOUT(!loadFailed.isEmpty(), 2000);
        // The first recorded emission's first argument is the message, which names the file by its
        // base name only.
        QCOMPARE(loadFailed.first().first().toString(),
                 QString("corrections.json is not valid JSON; the rules in force stay"));
        // The rules from the last good load, "three", remain in force after the corrupt file.
        QCOMPARE(store.apply("teh"), QString("three"));
        writeInPlace(m_path, R"({"teh": "after corrupt"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh"), QString("after corrupt"), 2000);

        QVERIFY(QFile::remove(m_path));
        // Waits long enough for the watcher to react to the removal, then checks that deleting the
        // file does not clear the rules.
        QTest::qWait(100);
        QCOMPARE(store.apply("teh"), QString("after corrupt"));

        // The same path is created again. The second write checks that the watch is on the new
        // file and not just a one-time pickup.
        writeInPlace(m_path, R"({"teh": "recreated"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh"), QString("recreated"), 2000);
        writeInPlace(m_path, R"({"teh": "changed again"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh"), QString("changed again"), 2000);
    }

    // Runs the same test once with in-place writes and once with atomic replaces.
    void picksUpAFileCreatedAfterWatchingStarts_data()
    {
        QTest::addColumn<bool>("atomic");
        QTest::newRow("plain write") << false;
        QTest::newRow("atomic write") << true;
    }

    // The store starts with no rules and no file at the path, so the file's first appearance must
    // be noticed by the watch itself.
    void picksUpAFileCreatedAfterWatchingStarts()
    {
        QFETCH(bool, atomic);
        QVERIFY(!QFile::exists(m_path));
        CorrectionsStore store;
        store.startWatching(m_path, 20ms);

        // Both helpers share a signature, so either can be chosen as a plain function pointer.
        const auto write = atomic ? writeAtomically : writeInPlace;
        write(m_path, R"({"teh": "the"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh cat"), QString("the cat"), 2000);
        write(m_path, R"({"teh": "THE"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh cat"), QString("THE cat"), 2000);
    }

    // Put in place whole, as a user or a sync tool might: nothing is read, the rules stay.
    void somethingUnreadableKeepsTheRules_data() { test::addUnreadableFileRows(); }
    // Each row stands for something unreadable put at the rule path. When no row can be set up,
    // the test is skipped with rootSkipReason.
    void somethingUnreadableKeepsTheRules()
    {
        const auto unreadable = test::unreadableFileRow();
        if (!unreadable)
            QSKIP(test::rootSkipReason);
        writeAtomically(m_path, R"({"teh": "the"})");
        CorrectionsStore store(RuleMap {{"teh", "the"}});
        store.startWatching(m_path, 20ms);
        QSignalSpy loadFailed(&store, &CorrectionsStore::loadFailed);

        const QString staged = m_home->path() + "/staged";
        // Plants the unreadable item outside the data folder, so the watcher first sees it when it
        // is renamed into place.
        QVERIFY(test::plant(*unreadable, staged));
        QVERIFY(QFile::remove(m_path)); // a folder cannot be renamed over a file
        // POSIX rename moves it into the path in one step; 0 means the rename succeeded.
        QCOMPARE(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(m_path).constData()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!loadFailed.isEmpty(), 2000);
        // Only the prefix is checked, because the rest of the message depends on which kind of
        // unreadable item the row planted.
        QVERIFY(loadFailed.first().first().toString().startsWith("corrections.json "));
        QCOMPARE(store.apply("teh"), QString("the"));
    }

    // Neither the folder nor the file exists when watching starts, so the store must follow a
    // folder that appears later. The file name differs from m_path, so any name at any depth must
    // work.
    void picksUpAFolderCreatedAfterWatchingStarts()
    {
        const QString folder = m_home->path() + "/later/Murvane";
        const QString path = folder + "/snippets.json";
        CorrectionsStore store;
        store.startWatching(path, 20ms);

        QVERIFY(QDir().mkpath(folder));
        writeAtomically(path, R"({"teh": "the"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh"), QString("the"), 2000);

        // Gone with its folder, then back.
        QVERIFY(QDir(m_home->path() + "/later").removeRecursively());
        QTest::qWait(100);
        QVERIFY(QDir().mkpath(folder));
        writeInPlace(path, R"({"teh": "THE"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh"), QString("THE"), 2000);
    }

    // The file as it is when watching starts is put in force; a large one is compiled on a worker,
    // the rules before it applying whole until all of its rules are ready.
    void loadsTheFileWhenWatchingStarts()
    {
        // 3000 two-word rules plus a changed "teh" give a file large enough to be compiled on a
        // worker.
        RuleMap many;
        for (int i = 0; i < 3000; ++i)
            many.insert(QStringLiteral("term%1 phrase").arg(i), QStringLiteral("Term %1").arg(i));
        many.insert("teh", "THE");
        writeAtomically(m_path, RuleFile::encode(many));
        CorrectionsStore store(RuleMap {{"teh", "the"}, {"cat", "dog"}});
        QSignalSpy inserted(&store, &CorrectionsStore::rulesInserted);

        store.startWatching(m_path, 20ms);
        // Straight after startWatching the old rules still apply whole: "cat" still becomes "dog"
        // and no new term is applied yet, so nothing mixes the two sets.
        QCOMPARE(store.apply("teh cat term2999 phrase"), QString("the dog term2999 phrase"));
        // After the switch, "cat" is unchanged because the new file has no "cat" rule.
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh cat term2999 phrase"), QString("THE cat Term 2999"), 5000);
        // 3001 rows are the 3000 terms plus "teh"; the old "cat" row is gone.
        QCOMPARE(store.rows().size(), 3001);
        QVERIFY(!inserted.isEmpty());
    }

    void frozenCopyKeepsItsRules()
    {
        writeAtomically(m_path, R"({"teh": "the"})");
        CorrectionsStore store(RuleMap {{"teh", "the"}});
        store.startWatching(m_path, 20ms);
        // The snapshot is taken before the reload and must not change when the live store does.
        const std::shared_ptr<CorrectionsApplying> frozen = store.frozen();

        writeAtomically(m_path, R"({"teh": "THE", "cat": "dog"})");
        QTRY_COMPARE_WITH_TIMEOUT(store.apply("teh cat"), QString("THE dog"), 2000);
        QCOMPARE(frozen->apply("teh cat"), QString("the cat"));
    }

    // One reload that removes, inserts and changes rules, in the order the screens list them.
    void reloadAnnouncesWhatChanged()
    {
        // Five rules loaded through fromJsonData, so the store's rows already match the file
        // before watching starts.
        const QByteArray before = R"({"alpha": "1", "Bravo": "2", "charlie": "3", "delta": "4", "echo": "5"})";
        writeAtomically(m_path, before);
        auto loaded = CorrectionsStore::fromJsonData(before);
        QVERIFY(loaded.hasValue());
        CorrectionsStore &store = *loaded.value();
        store.startWatching(m_path, 20ms);
        // The follower rebuilds its own copy of the rows from the signals alone and logs each
        // signal it receives.
        test::ListFollower follower(store, &CorrectionsStore::rows);
        connect(&store, &CorrectionsStore::rulesInserted, this, [&](int a, int b) { follower.inserted(a, b); });
        connect(&store, &CorrectionsStore::rulesRemoved, this, [&](int a, int b) { follower.removed(a, b); });
        connect(&store, &CorrectionsStore::ruleChanged, this, [&](int i) { follower.changed(i); });

        // A phrase differing only in case is another rule: "charlie" goes, "Charlie" comes.
        writeInPlace(m_path,
                     R"({"alpha": "1", "beta": "b", "Charlie": "C", "delta": "four", "foxtrot": "6", "golf": "7"})");
        QTRY_VERIFY_WITH_TIMEOUT(!follower.log.isEmpty(), 2000);

        // Before: alpha, Bravo, charlie, delta, echo (0 to 4). echo is removed first at 4, then
        // Bravo and charlie at 1 to 2, so lower indexes stay valid. Then beta and Charlie are
        // inserted at 1 to 2, foxtrot and golf at 4 to 5, and delta's value changes at 3. Ranges
        // include both ends.
        QCOMPARE(follower.log,
                 (QStringList {"remove 4-4", "remove 1-2", "insert 1-2", "insert 4-5", "change 3"}));
        // Matching rows prove that the signals alone are enough for a list to follow the store.
        QCOMPARE(follower.rows, store.rows());
        // The store lists its rows in the same order the editor reads them back from the file.
        QCOMPARE(store.rows(), CorrectionsEditor(m_path).entries());
    }

private:
    // Replaced in every init and reset in every cleanup. m_folder is the data folder inside it,
    // and m_path is the rule file the watch tests use.
    std::unique_ptr<test::TempHome> m_home;
    QString m_folder;
    QString m_path;
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(CorrectionsStoreTest)
#include "CorrectionsStoreTest.moc"
