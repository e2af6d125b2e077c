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
    struct Launch {
        qint64 pid = 0;
        int seconds = 0;
        bool regularFile = false;
        unsigned mode = 0;
        bool closeOnExec = false;
    };

    explicit FakeSampler(std::optional<QString> failure = std::nullopt)
        : m_failure(std::move(failure))
    {
    }

    QString toolName() const override { return QStringLiteral("/usr/bin/fake-sampler"); }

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
        std::lock_guard lock(m_mutex);
        m_launches.append(launch);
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
const QString stallLinePrefix = QStringLiteral("MAIN-ACTOR STALL: finish not complete ");

} // namespace

class MainActorStallProbeTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_sink = std::make_shared<test::RecordingLogSink>();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::mutex m_sleepMutex;
    QList<std::chrono::milliseconds> m_sleeps;

    QString expectedPath() const { return m_dir->path() + QStringLiteral("/Trellisan-stall-1772615702.txt"); }

    QList<QString> coordinatorErrors() const
    {
        QList<QString> messages;
        for (const auto &entry : m_sink->entriesIn(QStringLiteral("coordinator"))) {
            if (entry.level == SystemLogLevel::error)
                messages.append(entry.message);
        }
        return messages;
    }

    // Arms a probe whose latch is never marked done and waits for its watchdog to finish.
    void fireOnce(const QDateTime &readyAt)
    {
        const auto latch = MainActorStallProbe::arm(readyAt);
        MainActorStallProbe::waitForWatchdogs();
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
        m_dir = std::make_unique<QTemporaryDir>();
        MainActorStallProbe::setEnvironment({
            [this](std::chrono::milliseconds delay) {
                std::lock_guard lock(m_sleepMutex);
                m_sleeps.append(delay);
            },
            [] { return fixedNow; },
            m_dir->path(),
        });
    }

    void cleanup()
    {
        MainActorStallProbe::waitForWatchdogs();
        MainActorStallProbe::setSampler(nullptr);
        MainActorStallProbe::resetEnvironment();
    }

    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void latchDoneInTimeStaysQuiet()
    {
        auto sampler = std::make_shared<FakeSampler>();
        MainActorStallProbe::setSampler(sampler);
        QSemaphore wake;
        MainActorStallProbe::setEnvironment({
            [&wake](std::chrono::milliseconds) { wake.acquire(); }, // "sleeps" until released
            [] { return fixedNow; },
            m_dir->path(),
        });

        const auto latch = MainActorStallProbe::arm(fixedNow.addMSecs(-200));
        latch->markDone();
        wake.release();
        MainActorStallProbe::waitForWatchdogs();

        QVERIFY(m_sink->entries().isEmpty());
        QVERIFY(sampler->launches().isEmpty());
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }

    void openLatchLogsAndSamplesOnce()
    {
        auto sampler = std::make_shared<FakeSampler>();
        MainActorStallProbe::setSampler(sampler);
        const QString logPath = LogFile::path();
        const qint64 logOffset = QFileInfo(logPath).size();

        fireOnce(fixedNow.addMSecs(-3460));

        QCOMPARE(m_sleeps, (QList<std::chrono::milliseconds>{3000ms}));
        const QString expectedLine = stallLinePrefix
            + QStringLiteral("3.5s after transcript ready \u2014 capturing main-thread sample \u2192 ")
            + expectedPath();
        QCOMPARE(coordinatorErrors(), QList<QString>{expectedLine});

        const auto launches = sampler->launches();
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launches[0].pid, QCoreApplication::applicationPid());
        QCOMPARE(launches[0].seconds, 4);
        QVERIFY(launches[0].regularFile);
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
        QVERIFY(log.readAll().contains(QByteArray(" [coordinator] ") + expectedLine.toUtf8() + '\n'));
    }

    void launchProblemsAreLogged_data()
    {
        QTest::addColumn<bool>("installSampler");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("sampler fails to start")
            << true << QStringLiteral("MAIN-ACTOR STALL: could not launch /usr/bin/fake-sampler "
                                      "(No such file or directory)");
        QTest::newRow("no sampler installed")
            << false << QStringLiteral("MAIN-ACTOR STALL: could not launch the stack sampler "
                                       "(no sampler is installed)");
    }

    void launchProblemsAreLogged()
    {
        QFETCH(bool, installSampler);
        QFETCH(QString, expectedError);
        if (installSampler)
            MainActorStallProbe::setSampler(
                std::make_shared<FakeSampler>(QStringLiteral("No such file or directory")));

        fireOnce(fixedNow.addSecs(-4));

        const QList<QString> errors = coordinatorErrors();
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(stallLinePrefix + QStringLiteral("4.0s ")));
        QCOMPARE(errors[1], expectedError);
    }

    void existingPathIsNeverReused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("regular file") << "file";
        QTest::newRow("symlink to a file") << "symlink";
        QTest::newRow("dangling symlink") << "dangling";
    }

    void existingPathIsNeverReused()
    {
        QFETCH(QString, kind);
        auto sampler = std::make_shared<FakeSampler>();
        MainActorStallProbe::setSampler(sampler);

        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + QStringLiteral("/target");
        if (kind != QLatin1String("dangling")) {
            QFile file(kind == QLatin1String("file") ? expectedPath() : target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("planted");
        }
        if (kind != QLatin1String("file"))
            QVERIFY(QFile::link(target, expectedPath()));

        fireOnce(fixedNow.addSecs(-5));

        QVERIFY(sampler->launches().isEmpty());
        const QList<QString> errors = coordinatorErrors();
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(stallLinePrefix));
        QCOMPARE(errors[1], QStringLiteral("MAIN-ACTOR STALL: could not create ") + expectedPath()
                                + QStringLiteral(" (File exists)"));
        // Whatever was planted is left exactly as it was.
        if (kind == QLatin1String("dangling")) {
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QFile planted(kind == QLatin1String("file") ? expectedPath() : target);
            QVERIFY(planted.open(QIODevice::ReadOnly));
            QCOMPARE(planted.readAll(), QByteArray("planted"));
        }
    }
};

QTEST_GUILESS_MAIN(MainActorStallProbeTest)
#include "MainActorStallProbeTest.moc"
