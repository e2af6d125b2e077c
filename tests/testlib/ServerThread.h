#pragma once
// A thread with an event loop for a fake server, so a test may block its own thread (a blocking
// client call) while the server keeps answering.

#include <QObject>
#include <QThread>

#include <functional>

namespace murvane::test {

class ServerThread final {
public:
    explicit ServerThread(const QString &name);
    ~ServerThread(); // deletes the context's children on the thread, then stops it
    ServerThread(const ServerThread &) = delete;
    ServerThread &operator=(const ServerThread &) = delete;

    bool isCurrent() const { return QThread::currentThread() == &m_thread; }
    // An object living on the thread: parent the server's objects to it.
    QObject *context() const { return m_context; }

    void post(std::function<void()> work);
    // Runs `work` on the thread and waits for it (inline when already there).
    void run(const std::function<void()> &work);

private:
    QThread m_thread;
    QObject *m_context;
};

} // namespace murvane::test
