/*
 * Keeps the text-update callback under a mutex, and reports every start() as a
 * streamingUnsupported failure, so nothing is ever streamed through this client.
 */
#include "Transcription/NullRealtimeClient.h"

namespace murvane {

RealtimeTranscribing::TextUpdate NullRealtimeClient::onTextUpdate() const
{
    std::lock_guard lock(m_mutex);
    return m_onTextUpdate;
}

void NullRealtimeClient::setOnTextUpdate(TextUpdate callback)
{
    std::lock_guard lock(m_mutex);
    m_onTextUpdate = std::move(callback);
}

Status<TranscriptionError> NullRealtimeClient::start()
{
    return Failure{TranscriptionError(NullError::streamingUnsupported,
                                      QStringLiteral("streaming is not supported by this provider"))};
}

} // namespace murvane
