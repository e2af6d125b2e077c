/*
 * Records each WAV it is handed under a mutex, then completes with the scripted transcript or an
 * "HTTP 500" failure through BatchCompletion.
 */
#include "testlib/FakeBatchClient.h"

#include "Transcription/BatchCompletion.h"

namespace murvane::test {

void FakeBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    {
        std::lock_guard lock(m_mutex);
        m_wavs.append(wav);
    }
    // The take is recorded before delivery, so wavs() already includes it when the completion
    // runs.
    const BatchCompletion done(std::move(completion));
    if (m_text)
        done.deliver(*m_text);
    else
        done.deliver(Failure{TranscriptionError(Error{QStringLiteral("HTTP 500")}, QStringLiteral("HTTP 500"))});
}

QList<QByteArray> FakeBatchClient::wavs() const
{
    std::lock_guard lock(m_mutex);
    return m_wavs;
}

} // namespace murvane::test
