/*
 * Each armed take gets a detached watchdog thread that sleeps for watchDelay and, if the latch is
 * still not done, logs the stall and has the sampler write a stack sample into a new file. The
 * probe and every watchdog hold State by shared pointer, so a probe destroyed early leaves
 * sleeping watchdogs with their sampler and environment. The running count is raised before a
 * thread starts and lowered by finishOne when it ends, which is what waitForWatchdogs waits on.
 */
#include "Support/MainActorStallProbe.h"

#include "Support/Log.h"
#include "Support/LogMessage.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace murvane {

namespace {

constexpr std::chrono::milliseconds watchDelay{3000};
constexpr int sampleSeconds = 4;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void captureSample(const MainActorStallProbe::Latch &latch, const MainActorStallProbe::Environment &environment,
                   StallSampler *sampler)
{
    const CategoryLog &log = Log::coordinator();
    const QDateTime now = environment.now();
    // Seconds since the transcript was ready: readyAt 10:00:00.000 and now 10:00:03.400 give 3400
    // ms, so 3.4.
    const double elapsed = double(latch.readyAt().msecsTo(now)) / 1000.0;
    // The name carries whole seconds only, so a second stall within the same second finds the file
    // already there; the O_EXCL open then fails and that stall is only logged.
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
    // O_EXCL fails when the path exists and O_NOFOLLOW refuses a final symlink, so a fresh file
    // with mode 0600 is the only one written.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log.error(QStringLiteral("MAIN-ACTOR STALL: could not create ") + path + QStringLiteral(" (")
                  + errnoText(errno) + QStringLiteral(")"));
        return;
    }
    // A set result is the failure text; the descriptor is closed here whether or not the launch
    // succeeded.
    if (const auto failure = sampler->launch(QCoreApplication::applicationPid(), sampleSeconds, fd))
        log.error(QStringLiteral("MAIN-ACTOR STALL: could not launch ") + sampler->toolName()
                  + QStringLiteral(" (") + *failure + QStringLiteral(")"));
    ::close(fd);
}

} // namespace

// Shared with the watchdogs, so that one still sleeping when the probe goes keeps what it needs.
struct MainActorStallProbe::State {
    const std::shared_ptr<StallSampler> sampler;
    const Environment environment;
    std::mutex mutex;
    std::condition_variable idle;
    // Watchdogs armed and not yet finished, guarded by mutex.
    int running = 0;

    void finishOne()
    {
        {
            std::lock_guard lock(mutex);
            --running;
        }
        // Waiters recheck running under the lock, so notifying after releasing it loses no
        // wake-up.
        idle.notify_all();
    }
};

MainActorStallProbe::Latch::Latch(QDateTime readyAt)
    : m_readyAt(std::move(readyAt))
{
}

void MainActorStallProbe::Latch::markDone()
{
    std::lock_guard lock(m_mutex);
    m_done = true;
}

bool MainActorStallProbe::Latch::isDone() const
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

MainActorStallProbe::Environment MainActorStallProbe::Environment::system()
{
    return Environment{
        [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
        [] { return QDateTime::currentDateTime(); },
        QStringLiteral("/tmp"),
    };
}

MainActorStallProbe::MainActorStallProbe(std::shared_ptr<StallSampler> sampler, Environment environment)
{
    Environment defaults = Environment::system();
    // Each empty member falls back on its own; a set one is kept.
    if (!environment.sleep)
        environment.sleep = std::move(defaults.sleep);
    if (!environment.now)
        environment.now = std::move(defaults.now);
    if (environment.directory.isEmpty())
        environment.directory = std::move(defaults.directory);
    m_state = std::shared_ptr<State>(new State{std::move(sampler), std::move(environment), {}, {}, 0});
}

MainActorStallProbe::~MainActorStallProbe() = default;

std::shared_ptr<MainActorStallProbe::Latch> MainActorStallProbe::arm(QDateTime readyAt) const
{
    return armOn(m_state, std::move(readyAt));
}

MainActorStallProbe::Arm MainActorStallProbe::armer() const
{
    return [state = m_state](QDateTime readyAt) { return armOn(state, std::move(readyAt)); };
}

std::shared_ptr<MainActorStallProbe::Latch> MainActorStallProbe::armOn(const std::shared_ptr<State> &shared,
                                                                       QDateTime readyAt)
{
    auto latch = std::make_shared<Latch>(std::move(readyAt));
    {
        std::lock_guard lock(shared->mutex);
        // Raised before the thread exists so waitForWatchdogs cannot see zero while a watchdog is
        // pending; finishOne lowers it on both paths.
        ++shared->running;
    }
    // A thread of its own: a busy shared pool must not hold a watchdog back.
    try {
        std::thread([state = shared, latch] {
            state->environment.sleep(watchDelay);
            // The latch is read once, after the sleep: a markDone arriving after this check does
            // not stop a capture already begun.
            if (!latch->isDone())
                captureSample(*latch, state->environment, state->sampler.get());
            state->finishOne();
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: this take goes unwatched, which costs nothing but the diagnosis.
        shared->finishOne();
    }
    return latch;
}

void MainActorStallProbe::waitForWatchdogs() const
{
    std::unique_lock lock(m_state->mutex);
    // The predicate is read under the lock, which also covers spurious wake-ups.
    m_state->idle.wait(lock, [this] { return m_state->running == 0; });
}

} // namespace murvane
