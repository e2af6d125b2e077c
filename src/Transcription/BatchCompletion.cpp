#include "Transcription/BatchCompletion.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace murvane {

BatchCompletion::BatchCompletion(BatchTranscribing::Completion completion)
    : m_completion(std::move(completion))
{
    const QCoreApplication *application = QCoreApplication::instance();
    m_calledOnMainThread = application && QThread::currentThread() == application->thread();
}

void BatchCompletion::deliver(Outcome outcome) const
{
    auto run = [completion = m_completion, outcome = std::move(outcome)] { completion(outcome); };
    if (!m_calledOnMainThread) {
        QThreadPool::globalInstance()->start(std::move(run));
        return;
    }
    // Queued even when already on the main thread: the caller never sees its completion inside
    // its own transcribe() call.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(run), Qt::QueuedConnection);
}

void BatchCompletion::deliverFromWorker(Outcome outcome) const
{
    if (m_calledOnMainThread)
        deliver(std::move(outcome));
    else
        m_completion(std::move(outcome));
}

} // namespace murvane
