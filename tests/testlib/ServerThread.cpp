/*
 * Runs work on its own thread through a context object moved there. post queues work, run blocks
 * until it is done, and destruction deletes the context's children on that thread before stopping
 * it.
 */
#include "testlib/ServerThread.h"

#include <QSemaphore>

namespace murvane::test {

ServerThread::ServerThread(const QString &name)
    : m_context(new QObject)
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

ServerThread::~ServerThread()
{
    run([this] { qDeleteAll(m_context->children()); });
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void ServerThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void ServerThread::run(const std::function<void()> &work)
{
    // A blocking queued call made from this very thread would deadlock.
    if (isCurrent()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
}

} // namespace murvane::test
