/*
 * Exercises StoreFile, which reads and writes one file under the temporary data home, and what it
 * does when the path holds something it must not touch. Each test function gets a fresh TempHome
 * in init and a recording log sink that stays installed for the whole case. A test builds a
 * StoreFile from the path and the bound, then drives it with read, write and keepAside. Each
 * failure is expected to show up twice: as the text error() returns, and as exactly one
 * error-level log line.
 */
#include "Support/Log.h"
#include "Support/StoreFile.h"

#include "testlib/HostileFile.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace murvane;

namespace {

// The bound handed to every StoreFile here is 20 × 1024 × 1024 = 20,971,520 bytes. Every file
// these tests write is a few bytes, far below it.
constexpr qint64 bound = 20 * 1024 * 1024;

// An unreadable file yields a marker text rather than an empty array. That way it can never
// compare equal to bytes a test expects, such as "[]".
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Holds one TempHome per test function, including per data row, and one log sink shared by all of
// them; m_path is rebuilt from each new home.
class StoreFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // Created once with the test object and installed in initTestCase. Its entries are cleared in
    // init and after each checkLoggedOnce, so every check counts only the lines since the last
    // one.
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    QString m_path;

    // One line per failure, naming the file; the file's contents never reach the log.
    void checkLoggedOnce()
    {
        const auto entries = m_log->entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().level, SystemLogLevel::error);
        QVERIFY2(entries.first().message.contains(QStringLiteral("store.json")), qPrintable(entries.first().message));
        QVERIFY(!entries.first().message.contains(QStringLiteral("user's data")));
        // Clearing lets a test call this again, as somethingUnreadableIsNeverReplaced does after
        // the read and again after the write, and expect one new line each time.
        m_log->clear();
    }

private slots:
    // The sink is set once for the whole case, and nullptr is handed back in cleanupTestCase so
    // the log is left without this test's sink.
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }
    void init()
    {
        // A fresh home per test means nothing planted, linked or made read-only by one test is
        // seen by the next.
        m_home = std::make_unique<test::TempHome>();
        m_path = m_home->dataHome() + QStringLiteral("/Murvane/store.json");
        m_log->clear();
    }
    void cleanup()
    {
        // Read-only folders would outlive the temporary home.
        ::chmod(QFile::encodeName(m_home->dataHome() + QStringLiteral("/Murvane")).constData(), 0700);
        m_home.reset();
    }

    // The permission check asks for owner read and write and nothing else: no group or other bits,
    // and no execute.
    void readsAndWritesUserOnly()
    {
        StoreFile file(m_path, bound);
        QCOMPARE(file.read(), std::nullopt); // missing: no error, nothing created
        QVERIFY(file.error().isEmpty());
        QVERIFY(file.write("[1]").hasValue());
        QCOMPARE(file.read(), std::optional<QByteArray>("[1]"));
        QCOMPARE(QFile::permissions(m_path), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(m_log->entries().isEmpty());
    }

    void somethingUnreadableIsNeverReplaced_data() { test::addUnreadableFileRows(); }
    void somethingUnreadableIsNeverReplaced()
    {
        // No row is returned when the test runs as root, so nothing can be made unreadable; the
        // test is then skipped.
        const auto unreadable = test::unreadableFileRow();
        if (!unreadable)
            QSKIP(test::rootSkipReason);
        QVERIFY(test::plant(*unreadable, m_path));

        StoreFile file(m_path, bound);
        QCOMPARE(file.read(), std::nullopt); // at once: no waiting on the FIFO, no reading /dev/zero
        QVERIFY(!file.error().isEmpty());
        checkLoggedOnce();

        // The write fails with the same text error() already holds, leaves the planted thing as it
        // was, and logs one more line.
        const Status<QString> written = file.write("[]");
        QVERIFY(!written);
        QCOMPARE(written.error(), file.error());
        QVERIFY(test::isIntact(*unreadable, m_path));
        checkLoggedOnce();

        // Once the user has moved it away there is nothing left to protect.
        QVERIFY(QFile::remove(m_path) || QDir().rmdir(m_path));
        QVERIFY(file.write("[]").hasValue());
        QVERIFY(file.error().isEmpty());
    }

    void failedWriteIsReportedUntilOneSucceeds_data() { test::addWriteBlockerRows(); }
    void failedWriteIsReportedUntilOneSucceeds()
    {
        const auto blocker = test::writeBlockerRow();
        if (!blocker)
            QSKIP(test::rootSkipReason);
        // The first read happens before the blocker is planted, so the read sees a missing file
        // and the later write is what fails.
        StoreFile file(m_path, bound);
        QCOMPARE(file.read(), std::nullopt);
        QVERIFY(test::plant(*blocker, m_path));

        const Status<QString> written = file.write("[1]");
        QVERIFY(!written);
        QVERIFY(written.error().startsWith(QStringLiteral("store.json could not be saved")));
        QCOMPARE(file.error(), written.error());
        checkLoggedOnce();

        // With the blocker gone, one successful write clears error(), and the bytes on disk are
        // that write's bytes.
        QVERIFY(test::remove(*blocker, m_path));
        QVERIFY(file.write("[2]").hasValue());
        QVERIFY(file.error().isEmpty());
        QCOMPARE(readAll(m_path), QByteArray("[2]"));
    }

    void keepsUndecodableBytesAside()
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile::remove(m_path + ".corrupt");
        {
            QFile old(m_path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The truncated JSON holds the text "user's data", which checkLoggedOnce checks never
            // reaches the log.
            old.write("{\"user's data\": ");
        }
        StoreFile file(m_path, bound);
        const auto bytes = file.read();
        QVERIFY(bytes);
        file.keepAside(*bytes, QStringLiteral("is not valid JSON"));
        QCOMPARE(file.error(), QStringLiteral("store.json is not valid JSON; it was kept as store.json.corrupt"));
        checkLoggedOnce();
        QCOMPARE(readAll(m_path + ".corrupt"), *bytes);
        QCOMPARE(readAll(m_path), *bytes); // left in place until a write

        QVERIFY(file.write("[]").hasValue());
        QCOMPARE(readAll(m_path), QByteArray("[]"));
        QCOMPARE(readAll(m_path + ".corrupt"), *bytes);
    }

    // A "<name>.corrupt" that is a link is replaced by the copy: what it points at stays as it was
    // (or absent), and the copy of the bad bytes is there.
    void keptAsideNeverThroughALink_data()
    {
        QTest::addColumn<QString>("target"); // relative to the store's folder
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to a file") << "precious.txt" << true;
        QTest::newRow("dangling link") << "not-yet.txt" << false;
        QTest::newRow("link to a folder") << "folder" << true;
    }
    void keptAsideNeverThroughALink()
    {
        QFETCH(QString, target);
        QFETCH(bool, targetExists);
        const QString folder = QFileInfo(m_path).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // For the dangling-link row nothing is made at this path, so the link at .corrupt points
        // at nothing.
        const QString targetPath = folder + '/' + target;
        if (target == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(targetPath));
        else if (targetExists) {
            QFile precious(targetPath);
            QVERIFY(precious.open(QIODevice::WriteOnly));
            precious.write("the user's own file");
        }
        // The link is made before the bad store file exists, so it sits at .corrupt before
        // keepAside runs.
        QVERIFY(QFile::link(targetPath, m_path + ".corrupt"));
        {
            QFile old(m_path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("{\"user's data\": ");
        }

        StoreFile file(m_path, bound);
        file.keepAside(*file.read(), QStringLiteral("is not valid JSON"));
        QCOMPARE(file.error(), QStringLiteral("store.json is not valid JSON; it was kept as store.json.corrupt"));
        QVERIFY(!QFileInfo(m_path + ".corrupt").isSymLink());
        QCOMPARE(readAll(m_path + ".corrupt"), QByteArray("{\"user's data\": "));
        QCOMPARE(QFileInfo::exists(targetPath), targetExists);
        if (QFileInfo(targetPath).isFile())
            QCOMPARE(readAll(targetPath), QByteArray("the user's own file"));
        if (QFileInfo(targetPath).isDir())
            QVERIFY(QDir(targetPath).isEmpty());
        // The folder holds store.json, store.json.corrupt, and the target if it exists. That is 3
        // entries for the file and folder rows and 2 for the dangling link.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), targetExists ? 3 : 2);
        m_log->clear();
    }

    void fileThatCannotBeKeptAsideIsNotReplaced()
    {
        // A folder that is not empty stands at .corrupt, so the bad bytes cannot be copied there.
        // keepAside reports that, and the following write is refused, leaving "garbage" on disk.
        QVERIFY(QDir().mkpath(m_path + ".corrupt/blocked")); // a folder that is not empty
        QFile old(m_path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("garbage");
        old.close();

        StoreFile file(m_path, bound);
        file.keepAside(*file.read(), QStringLiteral("is not valid JSON"));
        QVERIFY(file.error().contains(QStringLiteral("could not be kept aside")));
        QVERIFY(!file.write("[]"));
        QCOMPARE(readAll(m_path), QByteArray("garbage"));
    }
};

QTEST_GUILESS_MAIN(StoreFileTest)
#include "StoreFileTest.moc"
