/*
 * A mutex-guarded gate: admit counts an upload unless an error is stored, and trip stores only the
 * first error and then runs the onTrip callback once.
 */
#include "Transcription/SegmentLane.h"

namespace murvane {

SegmentLane::SegmentLane(QUuid dictationID)
    : m_dictationID(dictationID)
{
}

void SegmentLane::setOnTrip(std::function<void()> onTrip)
{
    std::lock_guard lock(m_lock);
    m_onTrip = std::move(onTrip);
}

int SegmentLane::launchedCount() const
{
    std::lock_guard lock(m_lock);
    return m_launchedCount;
}

std::optional<TranscriptionError> SegmentLane::tripError() const
{
    std::lock_guard lock(m_lock);
    return m_tripError;
}

std::optional<TranscriptionError> SegmentLane::admit()
{
    std::lock_guard lock(m_lock);
    if (m_tripError)
        return m_tripError;
    ++m_launchedCount;
    return std::nullopt;
}

void SegmentLane::trip(const TranscriptionError &error)
{
    std::function<void()> onTrip;
    {
        std::lock_guard lock(m_lock);
        if (m_tripError)
            return;
        m_tripError = error;
        // The callback is copied out and run after the lock is released, so it may call admit or
        // tripError without blocking on the same mutex.
        onTrip = m_onTrip;
    }
    if (onTrip)
        onTrip();
}

} // namespace murvane
