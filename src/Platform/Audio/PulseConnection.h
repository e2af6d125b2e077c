#pragma once
// The app's own connection to the sound server (libpulse, on a main loop thread of its own), for
// the cues and the microphone. Qt Multimedia's shared connection frees its main loop when the
// server goes away while streams on other threads still use it (a crash at the next read or write),
// so neither goes through it. A connection that fails is made again, every quarter second while
// someone holds it (a take that records, a cue waiting to play); the users hear of each new one.
//
// Every call here and every use of a pa_ object happens under lock(); the users' callbacks run on
// the loop's thread with the lock held.

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace murvane {

class PulseConnection final {
public:
    // Told of the connection's changes, under the lock on the loop's thread.
    class User {
    public:
        virtual ~User() = default;
        // A connection is ready (again): streams may be made on it.
        virtual void connected(pa_context *context) = 0;
        // The connection went away; every stream of it has failed or will.
        virtual void disconnected(const QString &why) = 0;
    };

    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // One for the process, made at first use.
    static std::shared_ptr<PulseConnection> shared();

    // The loop's lock (recursive; std::lock_guard takes it). Callbacks run with it held.
    void lock() const;
    void unlock() const;

    // Under the lock. The ready connection, or none.
    pa_context *readyContext() const;
    // Why there is none, for the log.
    QString notReadyReason() const { return m_lastProblem; }
    void addUser(User *user);
    void removeUser(User *user);
    // While held, a failed connection is made again (and one is started now if there is none).
    void hold();
    void release();
    // Runs `work` under the lock on the loop's thread after `delayMs`; the returned handle stops
    // it when destroyed (under the lock) before it ran.
    class Timer;
    std::unique_ptr<Timer> after(int delayMs, std::function<void()> work);

private:
    static void onState(pa_context *context, void *self);
    void connect();
    void retryLater();
    // Lets go of the context that ended last.
    void dropEnded();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_mainloop_api *m_api = nullptr;
    QByteArray m_name = QByteArrayLiteral("Murvane");
    pa_context *m_context = nullptr;
    pa_context *m_ended = nullptr;
    bool m_ready = false;
    int m_holds = 0;
    std::unique_ptr<Timer> m_retry;
    QString m_lastProblem;
    std::vector<User *> m_users;
};

class PulseConnection::Timer final {
public:
    Timer(pa_mainloop_api *api, int delayMs, std::function<void()> work);
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

private:
    static void fire(pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *self);

    pa_mainloop_api *const m_api;
    pa_time_event *m_event = nullptr;
    std::function<void()> m_work;
};

} // namespace murvane
