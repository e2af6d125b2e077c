/*
 * Keeps one libpulse context on a threaded main loop of its own and creates it again while anyone
 * holds the connection. The constructor starts the loop and a first connect. onState runs on the
 * loop thread under its lock: it marks the context ready and tells every registered user, or on
 * failure parks the ended context, tells the users and schedules connect() through a Timer. hold()
 * and release() count holders, and a retry is scheduled only while that count is above zero. Timer
 * wraps a libpulse time event whose work runs once on the loop thread.
 */
#include "Platform/Audio/PulseConnection.h"

#include "Support/Log.h"

#include <pulse/error.h>
#include <pulse/timeval.h>

#include <QCoreApplication>

#include <algorithm>
#include <mutex>
#include <utility>

namespace murvane {

namespace {

// Soon enough that a server started anew in the middle of a hold loses little of it.
constexpr int retryMs = 250;

} // namespace

PulseConnection::PulseConnection()
{
    m_loop = pa_threaded_mainloop_new();
    // Without a loop, m_loop and m_api stay null: lock() does nothing, after() returns no timer
    // and connect() returns at once, so the connection never becomes ready.
    if (!m_loop || pa_threaded_mainloop_start(m_loop) != 0) {
        m_lastProblem = QStringLiteral("no main loop for the sound server's client");
        Log::audio().error(QStringLiteral("sound server: ") + m_lastProblem);
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return;
    }
    m_api = pa_threaded_mainloop_get_api(m_loop);
    if (!QCoreApplication::applicationName().isEmpty())
        m_name = QCoreApplication::applicationName().toUtf8();
    // The loop thread is already running and may deliver state callbacks, hence the lock.
    std::lock_guard guard(*this);
    // Connects once even with no holder; if this first try fails, nothing retries until a hold().
    connect();
}

PulseConnection::~PulseConnection()
{
    if (!m_loop)
        return;
    {
        std::lock_guard guard(*this);
        m_retry.reset();
        if (m_context) {
            // The callback is cleared before disconnecting so that onState cannot run on an object
            // being torn down; the loop is stopped only after the lock is released.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        dropEnded();
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

std::shared_ptr<PulseConnection> PulseConnection::shared()
{
    // Only a weak reference is kept: the connection lives while some caller keeps it, and a call
    // after all have let go makes a new one.
    static std::mutex mutex;
    static std::weak_ptr<PulseConnection> current;
    std::lock_guard guard(mutex);
    auto connection = current.lock();
    if (!connection) {
        connection = std::make_shared<PulseConnection>();
        current = connection;
    }
    return connection;
}

void PulseConnection::lock() const
{
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

void PulseConnection::unlock() const
{
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}

pa_context *PulseConnection::readyContext() const
{
    // m_ready is set only on READY and cleared on failure, so a context that is still connecting
    // reads as none.
    return m_ready ? m_context : nullptr;
}

void PulseConnection::addUser(User *user)
{
    m_users.push_back(user);
}

void PulseConnection::removeUser(User *user)
{
    // Every copy of the user is removed, so a user added twice is told twice until it is removed.
    m_users.erase(std::remove(m_users.begin(), m_users.end(), user), m_users.end());
}

void PulseConnection::hold()
{
    ++m_holds;
    // Connects at once only if there is no context and no pending retry; otherwise the running
    // attempt or the timer stands.
    if (!m_context && !m_retry)
        connect();
}

void PulseConnection::release()
{
    // The last release cancels a pending retry; a live context stays connected.
    if (--m_holds == 0)
        m_retry.reset();
}

std::unique_ptr<PulseConnection::Timer> PulseConnection::after(int delayMs, std::function<void()> work)
{
    if (!m_api)
        return nullptr;
    return std::make_unique<Timer>(m_api, delayMs, std::move(work));
}

void PulseConnection::connect()
{
    if (!m_api)
        return;
    // The pending retry is cancelled, and the context that ended last is released here, on a later
    // turn than the callback that ended it.
    m_retry.reset();
    dropEnded();
    pa_context *context = pa_context_new(m_api, m_name.constData());
    if (!context) {
        m_lastProblem = QStringLiteral("no client context");
        retryLater();
        return;
    }
    m_context = context;
    pa_context_set_state_callback(context, &PulseConnection::onState, this);
    // A refused connection may fail (and be taken down by onState) before this returns.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && m_context == context) {
        // Reached only if onState has not already handled the failure: the context is parked in
        // m_ended rather than freed, and a retry is asked for.
        m_lastProblem = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        pa_context_set_state_callback(context, nullptr, nullptr);
        m_context = nullptr;
        m_ended = context;
        retryLater();
    }
}

void PulseConnection::dropEnded()
{
    if (m_ended)
        pa_context_unref(std::exchange(m_ended, nullptr));
}

void PulseConnection::retryLater()
{
    // With no holder nothing retries, and at most one retry timer exists; e.g. with the server
    // gone and one take recording, connect() runs every 250 ms.
    if (m_holds > 0 && !m_retry)
        m_retry = after(retryMs, [this] { connect(); });
}

void PulseConnection::onState(pa_context *context, void *data)
{
    auto *self = static_cast<PulseConnection *>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        self->m_ready = true;
        if (!self->m_lastProblem.isEmpty())
            Log::audio().notice(QStringLiteral("sound server: connected again"));
        self->m_lastProblem.clear();
        // Users are called over a copy, since a callback may add or remove users.
        const std::vector<User *> users = self->m_users;
        for (User *user : users)
            user->connected(context);
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        const bool wasReady = std::exchange(self->m_ready, false);
        // Said once per change: a server that stays away is tried four times a second.
        if (wasReady || why != self->m_lastProblem)
            Log::audio().notice(QStringLiteral("sound server: connection %1: %2")
                                    .arg(wasReady ? QStringLiteral("lost") : QStringLiteral("failed"), why));
        // Kept for notReadyReason() and for comparison with the next failure.
        self->m_lastProblem = why;
        // Let go of later: the library may still be using it on the way back from here.
        pa_context_set_state_callback(context, nullptr, nullptr);
        // An earlier ended context is released first, so at most one is parked.
        self->dropEnded();
        self->m_ended = context;
        self->m_context = nullptr;
        const std::vector<User *> users = self->m_users;
        for (User *user : users)
            user->disconnected(why);
        // Retries only if the connection is still held; users that released it in disconnected()
        // prevent the retry.
        self->retryLater();
        break;
    }
    default:
        break;
    }
}

PulseConnection::Timer::Timer(pa_mainloop_api *api, int delayMs, std::function<void()> work)
    : m_api(api)
    , m_work(std::move(work))
{
    timeval when{};
    pa_gettimeofday(&when);
    // A negative delay counts as zero; e.g. 250 ms becomes 250000 µs added to the current
    // wall-clock time.
    pa_timeval_add(&when, pa_usec_t(std::max(0, delayMs)) * PA_USEC_PER_MSEC);
    m_event = m_api->time_new(m_api, &when, &Timer::fire, this);
}

PulseConnection::Timer::~Timer()
{
    // Freeing an event that has not fired cancels it; after fire() m_event is already null.
    if (m_event)
        m_api->time_free(m_event);
}

void PulseConnection::Timer::fire(pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *data)
{
    auto *self = static_cast<Timer *>(data);
    // The event is freed and the work moved out before it runs, so the work may destroy this
    // Timer, as connect() and the capture's reopen do, without touching freed members.
    api->time_free(event);
    self->m_event = nullptr;
    // The work may end this timer.
    const std::function<void()> work = std::move(self->m_work);
    work();
}

} // namespace murvane
