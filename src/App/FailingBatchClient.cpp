/*
 * An upload client that sends nothing: each transcribe call fails at once with the error it was
 * built with.
 */
#include "App/FailingBatchClient.h"

#include "Transcription/BatchCompletion.h"

namespace murvane {

FailingBatchClient::FailingBatchClient(TranscriptionError error, QString target)
    : m_error(std::move(error))
    , m_target(std::move(target))
{
}

void FailingBatchClient::transcribe(const QByteArray &, Completion completion)
{
    // The audio is ignored; m_error is const, so every call delivers the same error.
    BatchCompletion(std::move(completion)).deliver(Failure{m_error});
}

QString FailingBatchClient::uploadTarget() const
{
    return m_target;
}

} // namespace murvane
