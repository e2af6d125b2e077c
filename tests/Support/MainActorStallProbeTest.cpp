/*
 * Tests the stall probe, which arms a watchdog when a transcript is ready. If the latch it returns
 * is not marked done after the watchdog's sleep, it logs a coordinator error and has a stack
 * sampler write into a new user-only file in a given folder. Each test gets a sleep that only
 * records its delay, a fixed clock and a fresh temporary folder. A fake sampler records each
 * launch, checks the descriptor it was given and writes a marker line. Tests arm the probe, wait
 * for its watchdogs, then check the sink's error lines, the recorded launches and the files left
 * behind.
 */
#include "Support/Log.h"
#include "Support/LogFile.h"
#include "Support/MainActorStallProbe.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

// Records each launch and what the descriptor it was given points at, then writes through it.
class FakeSampler final : public StallSampler {
public:
    // What one launch was given: the process and seconds asked for, and what the output descriptor
    // pointed at.
    struct Launch {
        qint64 pid = 0;
        int seconds = 0;
        bool regularFile = false;
        unsigned mode = 0;
        bool closeOnExec = false;
    };

    // With a failure text, each launch reports that text as its error and writes nothing; without
    // one, launches succeed.
    explicit FakeSampler(std::optional<QString> failure = std::nullopt)
        : m_failure(std::move(failure))
    {
    }

    QString toolName() const override { return QStringLiteral("/usr/bin/fake-sampler"); }

    // Checks the descriptor before writing: whether it is a regular file, its permission bits, and
    // whether it closes on exec. A failed fstat leaves regularFile false and mode 0.
    std::optional<QString> launch(qint64 pid, int seconds, int outputFd) override
    {
        Launch launch{pid, seconds};
        struct stat info {};
        if (::fstat(outputFd, &info) == 0) {
            launch.regularFile = S_ISREG(info.st_mode);
            launch.mode = info.st_mode & 07777;
        }
        launch.closeOnExec = (::fcntl(outputFd, F_GETFD) & FD_CLOEXEC) != 0;
        if (!m_failure)
            (void)!::write(outputFd, "stacks\n", 7);
        // The mutex lets the test read the list while a watchdog thread appends to it.
        std::lock_guard lock(m_mutex);
        m_launches.append(launch);
        // An empty optional reports success; otherwise its text is the launch error.
        return m_failure;
    }

    QList<Launch> launches() const
    {
        std::lock_guard lock(m_mutex);
        return m_launches;
    }

private:
    const std::optional<QString> m_failure;
    mutable std::mutex m_mutex;
    QList<Launch> m_launches;
};

// A fixed clock: 2026-03-04 09:15:02.117 UTC.
const QDateTime fixedNow = QDateTime::fromMSecsSinceEpoch(1772615702117, Qt::UTC);
// Every stall report line starts with this, followed by the elapsed time.
const QString stallLinePrefix = QStringLiteral("MAIN-ACTOR STALL: finish not complete ");

} // namespace

class MainActorStallProbeTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_sink = std::make_shared<test::RecordingLogSink>();
    std::unique_ptr<QTemporaryDir> m_dir;
    // Guards m_sleeps, which the sleep hook appends to from the watchdog.
    std::mutex m_sleepMutex;
    QList<std::chrono::milliseconds> m_sleeps;

    // The name ends in fixedNow's whole seconds since the epoch: 1772615702117 ms divided by 1000
    // and truncated.
    QString expectedPath() const { return m_dir->path() + QStringLiteral("/Trellisan-stall-1772615702.txt"); }

    // Collects only error-level messages in the coordinator category, in the order logged.
    QList<QString> coordinatorErrors() const
    {
        QList<QString> messages;
        for (const auto &entry : m_sink->entriesIn(QStringLiteral("coordinator"))) {
            if (entry.level == SystemLogLevel::error)
                messages.append(entry.message);
        }
        return messages;
    }

    // A clock fixed at `fixedNow`, a sleep that only records its delay, and a fresh folder.
    MainActorStallProbe::Environment environment()
    {
        return {
            [this](std::chrono::milliseconds delay) {
                std::lock_guard lock(m_sleepMutex);
                m_sleeps.append(delay);
            },
            [] { return fixedNow; },
            m_dir->path(),
        };
    }

    // Arms the probe, never marks its latch done and waits for its watchdog to finish.
    void fireOnce(const MainActorStallProbe &probe, const QDateTime &readyAt)
    {
        // The latch is held, but never marked done, for the watchdog's whole run, so the watchdog
        // always finds it open.
        const auto latch = probe.arm(readyAt);
        // Blocks until the probe's watchdogs have finished, so everything they did can be checked
        // right away.
        probe.waitForWatchdogs();
        QVERIFY(!latch->isDone());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        Log::setSystemSink(m_sink);
    }

    void init()
    {
        m_sink->clear();
        m_sleeps.clear();
        // A fresh folder per test, so each test starts with no sample files.
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void latchDoneInTimeStaysQuiet()
    {
        auto sampler = std::make_shared<FakeSampler>();
        QSemaphore wake;
        MainActorStallProbe::Environment sleepsUntilReleased = environment();
        // The sleep blocks on the semaphore, so the latch is surely marked done before the
        // watchdog wakes and checks it.
        sleepsUntilReleased.sleep = [&wake](std::chrono::milliseconds) { wake.acquire(); };
        const MainActorStallProbe probe(sampler, sleepsUntilReleased);

        const auto latch = probe.arm(fixedNow.addMSecs(-200));
        latch->markDone();
        wake.release();
        probe.waitForWatchdogs();

        // A latch done in time leaves no log entry, no launch and no file.
        QVERIFY(m_sink->entries().isEmpty());
        QVERIFY(sampler->launches().isEmpty());
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void watchdogOutlivesItsProbe()
    {
        auto sampler = std::make_shared<FakeSampler>();
        QSemaphore wake;
        // Kept outside the block, so the latch stays alive, and not done, after the probe is gone.
        std::shared_ptr<MainActorStallProbe::Latch> latch;
        {
            MainActorStallProbe::Environment sleepsUntilReleased = environment();
            sleepsUntilReleased.sleep = [&wake](std::chrono::milliseconds) { wake.acquire(); };
            const MainActorStallProbe probe(sampler, sleepsUntilReleased);
            latch = probe.arm(fixedNow.addSecs(-4));
        } // the app shuts down while a watchdog sleeps: no waiting, and the watchdog still reports
        wake.release();

        // The report comes from the watchdog thread, so the counts are polled for up to 10
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(sampler->launches().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(coordinatorErrors().size(), 1, 10000);
    }

    void openLatchLogsAndSamplesOnce()
    {
        auto sampler = std::make_shared<FakeSampler>();
        const MainActorStallProbe probe(sampler, environment());
        const QString logPath = LogFile::path();
        const qint64 logOffset = QFileInfo(logPath).size();

        // Ready 3460 ms before the fixed clock, which the stall line reports to one decimal as
        // "3.5s".
        fireOnce(probe, fixedNow.addMSecs(-3460));

        // The watchdog slept exactly once, for 3000 ms, through the injected sleep.
        QCOMPARE(m_sleeps, (QList<std::chrono::milliseconds>{3000ms}));
        const QString expectedLine = stallLinePrefix
            + QStringLiteral("3.5s after transcript ready \u2014 capturing main-thread sample \u2192 ")
            + expectedPath();
        QCOMPARE(coordinatorErrors(), QList<QString>{expectedLine});

        const auto launches = sampler->launches();
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launches[0].pid, QCoreApplication::applicationPid());
        // The sampler is asked to sample this process for 4 seconds.
        QCOMPARE(launches[0].seconds, 4);
        QVERIFY(launches[0].regularFile);
        // The output file is a new regular file that only its owner can read and write.
        QCOMPARE(launches[0].mode, 0600u);
        QVERIFY(launches[0].closeOnExec); // the descriptor leaks into no other child

        // The sampler's output landed in the file the log line names.
        QFile sample(expectedPath());
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QCOMPARE(sample.readAll(), QByteArray("stacks\n"));

        // The stall line reaches the log file too.
        LogFile::shared().waitForWrites();
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(logOffset);
        // Reads only past the earlier size and looks for the same text under the "[coordinator]"
        // category.
        QVERIFY(log.readAll().contains(QByteArray(" [coordinator] ") + expectedLine.toUtf8() + '\n'));
    }

    void launchProblemsAreLogged_data()
    {
        QTest::addColumn<bool>("withSampler");
        QTest::addColumn<QString>("expectedError");
        // The failure text from the sampler is shown in parentheses after the sampler's tool name.
        QTest::newRow("sampler fails to start")
            << true << QStringLiteral("MAIN-ACTOR STALL: could not launch /usr/bin/fake-sampler "
                                      "(No such file or directory)");
        QTest::newRow("no sampler")
            << false << QStringLiteral("MAIN-ACTOR STALL: could not launch the stack sampler "
                                       "(no sampler is installed)");
    }

    void launchProblemsAreLogged()
    {
        QFETCH(bool, withSampler);
        QFETCH(QString, expectedError);
        std::shared_ptr<StallSampler> sampler;
        // With no sampler, the pointer stays empty and the probe must report that none is
        // installed.
        if (withSampler)
            sampler = std::make_shared<FakeSampler>(QStringLiteral("No such file or directory"));
        const MainActorStallProbe probe(sampler, environment());

        // Ready 4 seconds before the fixed clock, so the stall line reads "4.0s".
        fireOnce(probe, fixedNow.addSecs(-4));

        const QList<QString> errors = coordinatorErrors();
        // The stall line comes first, then the launch error.
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(stallLinePrefix + QStringLiteral("4.0s ")));
        QCOMPARE(errors[1], expectedError);
        // Without a sampler there is nothing to write into, so no file is made.
        QCOMPARE(QFileInfo::exists(expectedPath()), withSampler);
    }

    void existingPathIsNeverReused_data()
    {
        QTest::addColumn<QString>("kind");
        // Each row plants something at the exact path the probe will try to create.
        QTest::newRow("regular file") << "file";
        QTest::newRow("symlink to a file") << "symlink";
        QTest::newRow("dangling symlink") << "dangling";
    }

    void existingPathIsNeverReused()
    {
        QFETCH(QString, kind);
        auto sampler = std::make_shared<FakeSampler>();
        const MainActorStallProbe probe(sampler, environment());

        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + QStringLiteral("/target");
        if (kind != QLatin1String("dangling")) {
            QFile file(kind == QLatin1String("file") ? expectedPath() : target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("planted");
        }
        if (kind != QLatin1String("file"))
            QVERIFY(QFile::link(target, expectedPath()));

        // The probe must refuse the path instead of opening through what was planted.
        fireOnce(probe, fixedNow.addSecs(-5));

        // The sampler is never launched when the output file cannot be made.
        QVERIFY(sampler->launches().isEmpty());
        const QList<QString> errors = coordinatorErrors();
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(stallLinePrefix));
        // A dangling symlink also counts as existing, so all three rows give the same error.
        QCOMPARE(errors[1], QStringLiteral("MAIN-ACTOR STALL: could not create ") + expectedPath()
                                + QStringLiteral(" (File exists)"));
        // Whatever was planted is left exactly as it was.
        if (kind == QLatin1String("dangling")) {
            // Nothing was created through the dangling link at its target.
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QFile planted(kind == QLatin1String("file") ? expectedPath() : target);
            QVERIFY(planted.open(QIODevice::ReadOnly));
            QCOMPARE(planted.readAll(), QByteArray("planted"));
        }
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(MainActorStallProbeTest)
#include "MainActorStallProbeTest.moc"
