/*
 * Exercises the editor that keeps find/replace rules in a JSON file under the support directory.
 * Each test gets a fresh temporary home from init, so the support directory starts absent, and
 * cleanup restores owner permissions on it before dropping the home. The editor reads the file on
 * construction, trims phrase and replacement on add, and rewrites the file on each change after
 * taking in edits made on disk; the tests check the file itself through RuleFile::decode rather
 * than trusting the editor's view alone.
 */
#include "Corrections/CorrectionsEditor.h"
#include "Corrections/RuleFile.h"

#include "Support/AppPaths.h"
#include "testlib/HostileFile.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace murvane;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RuleMap rulesOnDisk(const QString &path)
{
    // When the file does not decode, the map holds a single marker entry carrying the raw text, so
    // a failed QCOMPARE shows what was on disk.
    auto rules = RuleFile::decode(readAll(path));
    return rules ? rules.value() : RuleMap {{"<unreadable>", QString::fromUtf8(readAll(path))}};
}

void write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // QVERIFY and QCOMPARE here only return from this helper: the failure is recorded, but the
    // calling test carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class CorrectionsEditorTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        QVERIFY(m_home->isValid());
        // The path is set before the directory exists; the first test relies on the editor
        // creating it.
        m_path = AppPaths::supportDirectory() + "/corrections.json";
    }

    void cleanup()
    {
        // A read-only folder would outlive the temporary home.
        QFile::setPermissions(AppPaths::supportDirectory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ExeOwner);
        // Resetting the home removes the whole temporary tree.
        m_home.reset();
    }

    void firstChangeCreatesTheUserOnlyFolderAndFile()
    {
        QVERIFY(!QFileInfo::exists(AppPaths::supportDirectory()));
        CorrectionsEditor editor(m_path);
        QVERIFY(editor.entries().isEmpty());
        QVERIFY(!QFileInfo::exists(AppPaths::supportDirectory())); // reading creates nothing

        // Both phrase and replacement are trimmed on add.
        editor.add("  teh ", " the\n");
        QCOMPARE(editor.entries(), (QList<CorrectionRow> {{"teh", "the"}}));
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"teh", "the"}}));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(AppPaths::supportDirectory()).constData(), &info), 0);
        // The created folder allows only its owner: mode 0700 once the file-type bits are masked
        // off.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }

    void blankPhraseWritesNothing_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("line breaks and tabs") << "\n\t \r\n";
        // Trimming covers Unicode spaces as well, so a no-break or ideographic space alone counts
        // as blank.
        QTest::newRow("no-break and ideographic spaces") << "\u00A0\u3000";
    }

    void blankPhraseWritesNothing()
    {
        QFETCH(QString, phrase);
        CorrectionsEditor editor(m_path);
        editor.add(phrase, "text");
        QVERIFY(editor.entries().isEmpty());
        // A blank phrase does not even create the file.
        QVERIFY(!QFileInfo::exists(m_path));
    }

    void phrasesAreExact()
    {
        CorrectionsEditor editor(m_path);
        editor.add("teh", "the");
        editor.add("Teh", "The");
        // Phrases are matched exactly, case included: a repeat replaces the replacement, while a
        // different case makes a new rule.
        editor.add("teh", "THE"); // same phrase: new text
        // The blank replacement is trimmed to empty but still stored.
        editor.add("blank", "  "); // an empty text is a rule too
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"teh", "THE"}, {"Teh", "The"}, {"blank", ""}}));

        // Removal is exact and rewrites the file even when nothing matched.
        editor.remove("TEH");
        // Removal does not trim: " blank" with its leading space matches nothing.
        editor.remove(" blank");
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"teh", "THE"}, {"Teh", "The"}, {"blank", ""}}));
        editor.remove("Teh");
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"teh", "THE"}, {"blank", ""}}));
        // A fresh editor on the same file sees the same entries, so the file holds all the state.
        QCOMPARE(CorrectionsEditor(m_path).entries(), editor.entries());
    }

    // Another program's edit to the file is taken in before the next change, never written over.
    void outsideEditsAreKept()
    {
        CorrectionsEditor editor(m_path);
        editor.add("teh", "the");
        write(m_path, R"({"outside": "edit", "teh": "THE"})");
        // reload returns true once the file has changed on disk, and false when reading again
        // finds nothing new.
        QVERIFY(editor.reload());
        QVERIFY(!editor.reload());
        QCOMPARE(editor.entries(), (QList<CorrectionRow> {{"outside", "edit"}, {"teh", "THE"}}));

        write(m_path, R"({"outside": "edit", "later": "too"})");
        // remove returns the replacement it dropped, taken from the disk edit it first read in;
        // "teh" is gone from the result because the file no longer held it.
        QCOMPARE(editor.remove("outside"), std::optional<QString>("edit"));
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"later", "too"}}));
        // restore writes the pair as given, outer blanks included, unlike add.
        editor.restore({" spaced ", " kept as is "});
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"later", "too"}, {" spaced ", " kept as is "}}));

        // A corrupt rewrite leaves the rules in force as they are.
        write(m_path, "{not json");
        QVERIFY(!editor.reload());
        // The two rules already held stay in force.
        QCOMPARE(editor.entries().size(), 2);
    }

    void entriesSortIgnoringCase()
    {
        CorrectionsEditor editor(m_path);
        for (const char *phrase : {"cherry", "Banana", "apple", "Apple pie"})
            editor.add(phrase, "x");
        QStringList finds;
        for (const CorrectionRow &row : editor.entries())
            finds.append(row.find);
        // Case-insensitive order puts "apple" before "Apple pie", then "Banana", then "cherry".
        QCOMPARE(finds, (QStringList {"apple", "Apple pie", "Banana", "cherry"}));
    }

    void fileIsPrettyPrintedWithSortedNames()
    {
        CorrectionsEditor editor(m_path);
        editor.add("b", "2");
        editor.add("a", "1");
        editor.add("B", "3");
        const QByteArray text = readAll(m_path);
        QVERIFY2(text.contains('\n'), text.constData());
        // On disk the names sort by exact character code, capitals first, unlike entries(): "B"
        // before "a" before "b".
        const qsizetype upperB = text.indexOf("\"B\""), a = text.indexOf("\"a\""), b = text.indexOf("\"b\"");
        QVERIFY2(upperB >= 0 && upperB < a && a < b, text.constData());
    }

    // Quotes, backslashes, pattern syntax and other scripts survive the round trip unchanged.
    void roundTripsAnyText()
    {
        const QList<CorrectionRow> rows {
            {"say \"hi\"", "C:\\path\\$1"},
            {"नमस्ते", "Namaste 🙏"},
            {"x{2}", "/*literal*/"},
        };
        {
            // The inner scope destroys the editor before the reread, so the reread comes from disk
            // alone.
            CorrectionsEditor editor(m_path);
            for (const CorrectionRow &row : rows)
                editor.add(row.find, row.replace);
        }
        QList<CorrectionRow> reread = CorrectionsEditor(m_path).entries();
        QCOMPARE(reread.size(), rows.size());
        for (const CorrectionRow &row : rows)
            QVERIFY2(reread.contains(row), qPrintable(row.find));
    }

    void corruptFileIsKeptAsideAndLeftUntilTheFirstChange_data()
    {
        QTest::addColumn<QByteArray>("corrupt");
        // Fixtures come from the test data folder; a number value and an array are valid JSON that
        // still fail as rules.
        QTest::newRow("not JSON") << readAll(test::testDataPath("corrections-truncated.json"));
        QTest::newRow("number value") << readAll(test::testDataPath("corrections-number-value.json"));
        QTest::newRow("array") << QByteArray(R"(["teh"])");
    }

    void corruptFileIsKeptAsideAndLeftUntilTheFirstChange()
    {
        QFETCH(QByteArray, corrupt);
        // Guards against a missing fixture silently reading as empty.
        QVERIFY(!corrupt.isEmpty());
        QVERIFY(AppPaths::ensureSupportDirectory());
        write(m_path, corrupt);

        CorrectionsEditor editor(m_path);
        QVERIFY(editor.entries().isEmpty());
        QVERIFY(editor.fileError().endsWith("it was kept as corrections.json.corrupt"));
        // The corrupt file is copied aside, not moved: both paths hold the same bytes until the
        // first change.
        QCOMPARE(readAll(m_path), corrupt);
        QCOMPARE(readAll(m_path + ".corrupt"), corrupt);

        editor.add("cat", "dog");
        // The first change replaces the main file and leaves the .corrupt copy untouched.
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"cat", "dog"}}));
        QCOMPARE(readAll(m_path + ".corrupt"), corrupt);
    }

    void unreadableFileIsNeverReplaced_data() { test::addUnreadableFileRows(); }
    void unreadableFileIsNeverReplaced()
    {
        const auto unreadable = test::unreadableFileRow();
        // Rows with no usable unreadable file are skipped with the reason test::rootSkipReason
        // gives.
        if (!unreadable)
            QSKIP(test::rootSkipReason);
        QVERIFY(test::plant(*unreadable, m_path));

        CorrectionsEditor editor(m_path);
        QVERIFY(!editor.fileError().isEmpty());
        // The rule is kept in memory while the file on disk is left as planted.
        editor.add("teh", "the");
        QCOMPARE(editor.entries(), (QList<CorrectionRow> {{"teh", "the"}}));
        QVERIFY(editor.fileError().startsWith("corrections.json was not saved"));
        QVERIFY(test::isIntact(*unreadable, m_path));
    }

    void failedWriteIsToldAndKeptForTheNextWrite_data() { test::addWriteBlockerRows(); }
    void failedWriteIsToldAndKeptForTheNextWrite()
    {
        const auto blocker = test::writeBlockerRow();
        if (!blocker)
            QSKIP(test::rootSkipReason);
        CorrectionsEditor editor(m_path);
        // The blocker is planted after construction, so reading succeeds and only the later writes
        // meet it.
        QVERIFY(test::plant(*blocker, m_path));

        // Neither change can be saved, yet the editor keeps the added rule; removing an absent
        // phrase also tries a write.
        editor.add("teh", "the");
        editor.remove("nothing");
        QCOMPARE(editor.entries(), (QList<CorrectionRow> {{"teh", "the"}}));
        // Either it could not be written, or what stands in its place could not be read first.
        QVERIFY2(editor.fileError().startsWith("corrections.json") && editor.fileError().contains(" saved"),
                 qPrintable(editor.fileError()));

        QVERIFY(test::remove(*blocker, m_path));
        editor.add("cat", "dog");
        QVERIFY(editor.fileError().isEmpty());
        // Once the blocker is gone, the next write carries the earlier unsaved rule along with the
        // new one.
        QCOMPARE(rulesOnDisk(m_path), (RuleMap {{"teh", "the"}, {"cat", "dog"}}));
    }

private:
    // Owned per test: created in init and destroyed in cleanup.
    std::unique_ptr<test::TempHome> m_home;
    QString m_path;
};

QTEST_GUILESS_MAIN(CorrectionsEditorTest)
#include "CorrectionsEditorTest.moc"
