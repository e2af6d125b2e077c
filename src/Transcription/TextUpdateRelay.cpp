/*
 * The callback lives in a shared State so that queued main-thread calls can hold it weakly. post
 * captures a weak pointer and the text, and when the queued call runs it uses the callback current
 * at that moment, not the one set when it was posted.
 */
#include "Transcription/TextUpdateRelay.h"

#include "Support/MainThread.h"

#include <QCoreApplication>

#include <mutex>

namespace murvane {

struct TextUpdateRelay::State {
    mutable std::mutex mutex;
    RealtimeTranscribing::TextUpdate callback;

    RealtimeTranscribing::TextUpdate current() const
    {
        std::lock_guard lock(mutex);
        return callback;
    }
};

TextUpdateRelay::TextUpdateRelay()
    : m_state(std::make_shared<State>())
{
}

TextUpdateRelay::~TextUpdateRelay() = default;

RealtimeTranscribing::TextUpdate TextUpdateRelay::callback() const
{
    return m_state->current();
}

void TextUpdateRelay::setCallback(RealtimeTranscribing::TextUpdate callback)
{
    std::lock_guard lock(m_state->mutex);
    m_state->callback = std::move(callback);
}

void TextUpdateRelay::post(const QString &text) const
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    postTo(application, [weakState = std::weak_ptr<State>(m_state), text] {
        // This lock fails once the relay has been destroyed, since only the relay holds State
        // strongly, so the update is dropped.
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (const RealtimeTranscribing::TextUpdate callback = state->current())
            callback(text);
    });
}

} // namespace murvane
