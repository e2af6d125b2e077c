#include "Support/MainActorStallProbe.h"

#include "Support/Log.h"
#include "Support/LogMessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace murvane::MainActorStallProbe {

namespace {

constexpr std::chrono::milliseconds watchDelay{3000};
constexpr int sampleSeconds = 4;

Environment defaultEnvironment()
{
    return Environment{
        [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
        [] { return QDateTime::currentDateTime(); },
        QStringLiteral("/tmp"),
    };
}

struct Config {
    std::mutex mutex;
    std::shared_ptr<StallSampler> sampler;
    Environment environment = defaultEnvironment();
};

// Never destroyed: a watchdog may still be sleeping when the process exits.
Config &config()
{
    static auto *const instance = new Config;
    return *instance;
}

// Its own pool, so that a busy shared pool cannot hold a watchdog back.
QThreadPool &watchdogPool()
{
    static auto *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(4);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return *pool;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void captureSample(const Latch &latch, const Environment &environment,
                   const std::shared_ptr<StallSampler> &sampler)
{
    const CategoryLog &log = Log::coordinator();
    const QDateTime now = environment.now();
    const double elapsed = double(latch.readyAt().msecsTo(now)) / 1000.0;
    const QString path = environment.directory + QStringLiteral("/Trellisan-stall-")
        + QString::number(now.toSecsSinceEpoch()) + QStringLiteral(".txt");
    log.error(QStringLiteral("MAIN-ACTOR STALL: finish not complete ")
              + LogMessage::format(elapsed, LogMessage::FloatFormat::oneDecimal)
              + QStringLiteral("s after transcript ready \u2014 capturing main-thread sample \u2192 ")
              + path);

    if (!sampler) {
        log.error(QStringLiteral("MAIN-ACTOR STALL: could not launch the stack sampler "
                                 "(no sampler is installed)"));
        return;
    }
    // We create the file ourselves, user-only, and never through a link someone planted in /tmp.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log.error(QStringLiteral("MAIN-ACTOR STALL: could not create ") + path + QStringLiteral(" (")
                  + errnoText(errno) + QStringLiteral(")"));
        return;
    }
    if (const auto failure = sampler->launch(QCoreApplication::applicationPid(), sampleSeconds, fd))
        log.error(QStringLiteral("MAIN-ACTOR STALL: could not launch ") + sampler->toolName()
                  + QStringLiteral(" (") + *failure + QStringLiteral(")"));
    ::close(fd);
}

} // namespace

Latch::Latch(QDateTime readyAt)
    : m_readyAt(std::move(readyAt))
{
}

void Latch::markDone()
{
    std::lock_guard lock(m_mutex);
    m_done = true;
}

bool Latch::isDone() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

std::shared_ptr<Latch> arm(QDateTime readyAt)
{
    auto latch = std::make_shared<Latch>(std::move(readyAt));
    Environment environment;
    std::shared_ptr<StallSampler> sampler;
    {
        Config &current = config();
        std::lock_guard lock(current.mutex);
        environment = current.environment;
        sampler = current.sampler;
    }
    watchdogPool().start([latch, environment = std::move(environment), sampler = std::move(sampler)] {
        environment.sleep(watchDelay);
        if (!latch->isDone())
            captureSample(*latch, environment, sampler);
    });
    return latch;
}

void setSampler(std::shared_ptr<StallSampler> sampler)
{
    Config &current = config();
    std::lock_guard lock(current.mutex);
    current.sampler = std::move(sampler);
}

void setEnvironment(Environment environment)
{
    const Environment defaults = defaultEnvironment();
    Config &current = config();
    std::lock_guard lock(current.mutex);
    current.environment.sleep = environment.sleep ? std::move(environment.sleep) : defaults.sleep;
    current.environment.now = environment.now ? std::move(environment.now) : defaults.now;
    current.environment.directory =
        environment.directory.isEmpty() ? defaults.directory : std::move(environment.directory);
}

void resetEnvironment()
{
    setEnvironment({});
}

void waitForWatchdogs()
{
    watchdogPool().waitForDone();
}

} // namespace murvane::MainActorStallProbe
