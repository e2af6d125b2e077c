/*
 * Stands in for a live transcription client in tests. start() turns the readiness outcome of the
 * `waits` object into success or a TranscriptionError. finish() marks the end first when the
 * ending is `done`, then waits while polling the text's length. deliver() sets the running text
 * and reports it to the stored callback. One mutex guards the callback, the text and the audio
 * chunks that sendAudio() keeps for received().
 */
#include "testlib/FakeRealtimeClient.h"

namespace murvane::test {

using namespace std::chrono_literals;

RealtimeTranscribing::TextUpdate FakeRealtimeClient::onTextUpdate() const
{
    std::lock_guard lock(m_mutex);
    return m_onTextUpdate;
}

void FakeRealtimeClient::setOnTextUpdate(TextUpdate callback)
{
    std::lock_guard lock(m_mutex);
    m_onTextUpdate = std::move(callback);
}

Status<TranscriptionError> FakeRealtimeClient::start()
{
    ++startCalls;
    const auto outcome = waits.waitForReady(connectTimeout);
    using Kind = LiveStreamWaits::ConnectOutcome::Kind;
    if (outcome.kind == Kind::ready)
        return Success{};
    // Any outcome other than ready or failed, such as the wait running out, is reported as a
    // connect time-out.
    const QString why = outcome.kind == Kind::failed ? outcome.error : QStringLiteral("connect timeout");
    // The same text is both the fake's own Error payload and the error's message.
    return Failure{TranscriptionError(Error{why}, why)};
}

void FakeRealtimeClient::sendAudio(const QByteArray &chunk)
{
    std::lock_guard lock(m_mutex);
    m_received.append(chunk);
}

QString FakeRealtimeClient::finish()
{
    ++finishCalls;
    // Only the `done` ending marks the end before waiting, so `stalled` and `growing` reach the
    // wait without it.
    if (ending == Ending::done)
        waits.markDone();
    waits.waitForEnd(5ms, 40ms, [this]() -> qsizetype {
        std::lock_guard lock(m_mutex);
        // In `growing` mode each poll lengthens the text by five characters, so the size it
        // reports never settles.
        if (ending == Ending::growing)
            m_text += QStringLiteral(" more");
        return m_text.size();
    });
    std::lock_guard lock(m_mutex);
    return m_text;
}

void FakeRealtimeClient::deliver(const QString &text)
{
    // The callback is copied under the lock and called after it is released, so a callback that
    // calls back into this client does not block on the non-recursive mutex.
    TextUpdate update;
    {
        std::lock_guard lock(m_mutex);
        m_text = text;
        update = m_onTextUpdate;
    }
    if (update)
        update(text);
}

QList<QByteArray> FakeRealtimeClient::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

} // namespace murvane::test
