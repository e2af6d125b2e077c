/*
 * Defers building the realtime transcription client until start() and then forwards each call to
 * it. Before it is built, sendAudio does nothing, finish returns an empty string and dropped
 * returns false. A mutex guards the callback, the inner pointer and the closed flag; each method
 * copies what it needs under the mutex and calls the inner client outside it.
 */
#include "App/KeyedRealtimeClient.h"

#include "Transcription/LiveStreamError.h"

namespace murvane {

KeyedRealtimeClient::KeyedRealtimeClient(Build build)
    : m_build(std::move(build))
{
}

RealtimeTranscribing::TextUpdate KeyedRealtimeClient::onTextUpdate() const
{
    std::lock_guard lock(m_lock);
    return m_onTextUpdate;
}

void KeyedRealtimeClient::setOnTextUpdate(TextUpdate callback)
{
    std::shared_ptr<RealtimeTranscribing> client;
    {
        std::lock_guard lock(m_lock);
        m_onTextUpdate = callback;
        client = m_inner;
    }
    if (client)
        client->setOnTextUpdate(std::move(callback));
}

Status<TranscriptionError> KeyedRealtimeClient::start()
{
    // Built outside the lock because the build blocks; a close() during it only sets m_closed,
    // which the check below then sees.
    std::shared_ptr<RealtimeTranscribing> client = m_build();
    {
        std::lock_guard lock(m_lock);
        // A null build fails the same way as a close that came first.
        if (m_closed || !client) {
            const LiveStreamError error = LiveStreamError::server(QStringLiteral("closed before it started"));
            return Failure{TranscriptionError(error, error.description())};
        }
        // The callback and the pointer change under one lock, so a concurrent setOnTextUpdate
        // either lands in m_onTextUpdate before this or reaches the published client.
        client->setOnTextUpdate(m_onTextUpdate);
        m_inner = client;
    }
    // A close() from now on reaches the inner client, which then fails or ends this start.
    return client->start();
}

void KeyedRealtimeClient::sendAudio(const QByteArray &chunk)
{
    if (auto client = inner())
        client->sendAudio(chunk);
}

QString KeyedRealtimeClient::finish()
{
    auto client = inner();
    return client ? client->finish() : QString();
}

void KeyedRealtimeClient::close()
{
    std::shared_ptr<RealtimeTranscribing> client;
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        client = m_inner;
    }
    if (client)
        client->close();
}

bool KeyedRealtimeClient::dropped() const
{
    auto client = inner();
    return client && client->dropped();
}

std::shared_ptr<RealtimeTranscribing> KeyedRealtimeClient::inner() const
{
    std::lock_guard lock(m_lock);
    return m_inner;
}

} // namespace murvane
