/*
 * Tests the JSON settings store against damaged, unreadable and unwritable files, single bad
 * values and fast bursts of changes. init() gives each test a fresh TempHome, and m_path points at
 * the settings file inside its config folder. One RecordingLogSink is installed for the whole case
 * and cleared per test, so a test can count its own log lines. Changes do not wait for the disk:
 * tests call flush() to wait for pending writes, then processEvents() to deliver the writeFailed
 * signals posted back to the main thread.
 */
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/Log.h"

#include "testlib/HostileFile.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using namespace murvane;

namespace {

// Returns an empty array when the file cannot be opened, so a missing .corrupt copy compares equal
// to the empty expectation in rows that keep nothing aside.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first and is true only when every byte was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A user's file with one value that cannot be used in its middle: `bad` is the whole member.
QByteArray fileWith(const QByteArray &bad)
{
    // Example: fileWith(R"("cleanupLevel": 3)") yields an object whose members are triggerMode,
    // cleanupLevel, cleanerContextNotes and launchAtLogin, in that order; the three around the bad
    // one are what checkGoodValues reads back.
    return "{\n  \"triggerMode\": \"toggle\",\n  " + bad
        + ",\n  \"cleanerContextNotes\": \"Spell it Murvane.\",\n  \"launchAtLogin\": false\n}\n";
}

} // namespace

class JsonSettingsStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // Shared with Log for the whole run; init() clears it so each test sees only the lines it
    // caused.
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    // Rebuilt in every init() because each test has its own temporary home.
    QString m_path;

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }
    void init()
    {
        m_log->clear();
        m_home = std::make_unique<test::TempHome>();
        m_path = m_home->configHome() + QStringLiteral("/Murvane/settings.json");
    }
    void cleanup()
    {
        // Gives the settings folder back its owner permissions before the temporary home is
        // deleted, in case a row stripped them.
        QFile::setPermissions(QFileInfo(m_path).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_home.reset();
    }

    void corruptFileIsKeptAside_data()
    {
        // One row is a truncated document from the test data; the other is valid JSON whose top
        // level is an array, not an object.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << readAll(test::testDataPath("settings-truncated.json"));
        QTest::newRow("array") << QByteArray(R"([{"launchAtLogin": true}])");
    }
    void corruptFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        // Stops a missing test-data file from turning the row into an empty-file case.
        QVERIFY(!content.isEmpty());
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        // Opening the store copies the bad file aside byte for byte, starts from an empty snapshot
        // and names the kept copy in fileError().
        JsonSettingsStore store(m_path);
        QVERIFY(store.snapshot().isEmpty());
        QVERIFY(store.fileError().endsWith(QStringLiteral("it was kept as settings.json.corrupt")));
        QCOMPARE(readAll(m_path + ".corrupt"), content);
        // The first successful write clears fileError() and writes a fresh object, yet leaves the
        // .corrupt copy as it was.
        store.setValue(QStringLiteral("key"), true);
        QVERIFY(store.flush());
        QVERIFY(store.fileError().isEmpty());
        QCOMPARE(QJsonDocument::fromJson(readAll(m_path)).object().value("key"), QJsonValue(true));
        QCOMPARE(readAll(m_path + ".corrupt"), content);
    }

    void unreadableFileIsNeverReplaced_data() { test::addUnreadableFileRows(); }
    void unreadableFileIsNeverReplaced()
    {
        // With no unreadable-file row for this run, the test is skipped with the helper's reason.
        const auto unreadable = test::unreadableFileRow();
        if (!unreadable)
            QSKIP(test::rootSkipReason);
        QVERIFY(test::plant(*unreadable, m_path));

        // The store reports the read failure but keeps working in memory.
        JsonSettingsStore store(m_path);
        QVERIFY(!store.fileError().isEmpty());
        QSignalSpy failed(&store, &SettingsStore::writeFailed);
        store.setValue(QStringLiteral("key"), QStringLiteral("value"));
        QCOMPARE(store.value(QStringLiteral("key")), QVariant(QStringLiteral("value")));
        // flush() succeeds even though the write is refused; the failure arrives as exactly one
        // writeFailed through the event loop, so QTRY_COMPARE waits for it.
        QVERIFY(store.flush());
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("settings.json was not saved")));
        // The planted file must be left exactly as it was.
        QVERIFY(test::isIntact(*unreadable, m_path));
    }

    void failedWriteIsToldAndKeptForTheNextWrite_data() { test::addWriteBlockerRows(); }
    void failedWriteIsToldAndKeptForTheNextWrite()
    {
        const auto blocker = test::writeBlockerRow();
        if (!blocker)
            QSKIP(test::rootSkipReason);
        JsonSettingsStore store(m_path);
        QSignalSpy failed(&store, &SettingsStore::writeFailed);
        // The page that shows the failure is a main-thread object: it must hear it there.
        QList<QThread *> toldOn;
        // A direct connection records the thread that emits the signal, so the check below shows
        // the store emits on the main thread itself rather than the signal being queued there.
        connect(&store, &SettingsStore::writeFailed, this, [&toldOn] { toldOn.append(QThread::currentThread()); },
                Qt::DirectConnection);
        // The blocker is planted after construction, so only the writes fail, not the first read.
        QVERIFY(test::plant(*blocker, m_path));

        store.setValue(QStringLiteral("first"), 1);
        store.remove(QStringLiteral("first"));
        store.setValue(QStringLiteral("second"), 2);
        QVERIFY(store.flush());
        QCoreApplication::processEvents(); // flush() has posted every failure so far
        // Example: the three changes may be saved in one, two or three writes, so between 1 and 3
        // failures are accepted.
        const qsizetype failures = failed.size(); // changes in a burst may share one write
        QVERIFY(failures >= 1);
        QCOMPARE(toldOn, QList<QThread *>(failures, QThread::currentThread()));
        QVERIFY(store.fileError().startsWith(QStringLiteral("settings.json could not be saved")));

        // With the blocker gone, the next write succeeds without a new failure and clears
        // fileError().
        QVERIFY(test::remove(*blocker, m_path));
        store.setValue(QStringLiteral("third"), 3);
        QVERIFY(store.flush());
        QCoreApplication::processEvents();
        QCOMPARE(failed.size(), failures);
        QVERIFY(store.fileError().isEmpty());
        const QJsonObject saved = QJsonDocument::fromJson(readAll(m_path)).object();
        // The failed changes were kept in memory: "first" was removed, so the file holds only
        // second and third.
        QCOMPARE(saved.keys(), (QStringList {"second", "third"}));
    }

    // One value that cannot be used costs that value alone: the others hold after a start and
    // after a write, the log names the key, and a file that lost a member is kept aside first.
    void oneBadValueCostsThatValue_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("loggedKey"); // what the log line names
        QTest::addColumn<bool>("keptAside");

        // Each row yields an entry holding the file, the text its one log line must contain, and
        // whether the file is copied to .corrupt.
        QTest::newRow("number out of range") << fileWith(R"("cleanupLevel": 1e999)") << R"("cleanupLevel")" << true;
        QTest::newRow("malformed member") << fileWith(R"("cleanupLevel": high-ish)") << R"("cleanupLevel")" << true;
        // fileWith puts the bad member second, and the expected log text names it as 1.
        QTest::newRow("member without a key") << fileWith("1e999") << "1 without a readable key" << true;
        // A value of the wrong type decodes: it stays in the file and reads as the default.
        QTest::newRow("wrong type") << fileWith(R"("cleanupLevel": 3)") << R"("cleanupLevel")" << false;
    }
    void oneBadValueCostsThatValue()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, loggedKey);
        QFETCH(bool, keptAside);
        QVERIFY(writeFile(m_path, content));

        // The three good members read back as written, and cleanupLevel falls back to light
        // whatever the row.
        const auto checkGoodValues = [](const Preferences &preferences) {
            QCOMPARE(preferences.triggerMode(), TriggerMode::tapToggle);
            QCOMPARE(preferences.cleanerContextNotes(), QStringLiteral("Spell it Murvane."));
            QCOMPARE(preferences.launchAtLogin(), false);
            QCOMPARE(preferences.cleanupLevel(), CleanupLevel::light); // the default
        };
        {
            // First run: the store is destroyed at the end of this block, which writes out the
            // appearance change.
            JsonSettingsStore store(m_path);
            Preferences preferences(store);
            checkGoodValues(preferences);
            QStringList errors;
            for (const auto &entry : m_log->entries())
                errors.append(entry.message);
            // There must be exactly one log line, and it must name the key; on failure every line
            // is printed.
            QVERIFY2(errors.size() == 1 && errors.first().contains(loggedKey), qPrintable(errors.join('\n')));
            // Only rows that lost a member keep a .corrupt copy; the wrong-type row keeps none.
            QCOMPARE(readAll(m_path + ".corrupt"), keptAside ? content : QByteArray());
            preferences.setAppearance(AppAppearance::dark);
        }
        // Second run over the rewritten file: good values survive, the new appearance is there, no
        // error is reported, and the .corrupt copy is not replaced by a second one.
        JsonSettingsStore store(m_path);
        Preferences preferences(store);
        checkGoodValues(preferences);
        QCOMPARE(preferences.appearance(), AppAppearance::dark);
        QCOMPARE(store.fileError(), QString());
        QCOMPARE(readAll(m_path + ".corrupt"), keptAside ? content : QByteArray());
    }

    // Changes never wait for the disk; however fast they come, the file ends with the last state,
    // at a flush and when the store goes.
    void lastStateWins()
    {
        QString notes;
        {
            JsonSettingsStore store(m_path);
            // 300 changes in a row, each appending one letter that cycles a to z (i = 26 gives 'a'
            // again), so notes ends 300 characters long.
            for (int i = 0; i < 300; ++i) {
                notes += QLatin1Char('a' + i % 26);
                store.setValue(QStringLiteral("cleanerContextNotes"), notes);
            }
            // After flush() the file holds the 300-character string, not any earlier value in the
            // burst.
            QVERIFY(store.flush());
            QCOMPARE(QJsonDocument::fromJson(readAll(m_path)).object().value("cleanerContextNotes").toString(), notes);
            // Two more changes with no flush: destroying the store at the end of the block must
            // write them.
            store.setValue(QStringLiteral("cleanerContextNotes"), QStringLiteral("last"));
            store.setValue(QStringLiteral("launchAtLogin"), false);
        }
        const QJsonObject saved = QJsonDocument::fromJson(readAll(m_path)).object();
        QCOMPARE(saved.value("cleanerContextNotes"), QJsonValue(QStringLiteral("last")));
        QCOMPARE(saved.value("launchAtLogin"), QJsonValue(false));
    }
};

QTEST_GUILESS_MAIN(JsonSettingsStoreTest)
#include "JsonSettingsStoreTest.moc"
