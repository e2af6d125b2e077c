#pragma once
// The gate every segment upload of one instant take passes: it counts the uploads let through
// and keeps the first upload error, after which no further upload of the take is attempted.
// Shared across threads; every field is read and written under its lock.

#include "Transcription/TranscriptionError.h"

#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>

namespace murvane {

class SegmentLane final {
public:
    explicit SegmentLane(QUuid dictationID);
    SegmentLane(const SegmentLane &) = delete;
    SegmentLane &operator=(const SegmentLane &) = delete;

    // The take this lane belongs to; every segment upload and the clean request carry it.
    const QUuid &dictationID() const { return m_dictationID; }

    // Called once, on the thread of the first trip, outside the lock (so it may read the lane).
    void setOnTrip(std::function<void()> onTrip);

    int launchedCount() const;
    std::optional<TranscriptionError> tripError() const;

    // Admits one upload: the trip error when the lane has tripped (nothing counted), otherwise
    // nothing, and the upload is counted.
    std::optional<TranscriptionError> admit();
    // Keeps the first error only; later ones are ignored.
    void trip(const TranscriptionError &error);

private:
    const QUuid m_dictationID;
    mutable std::mutex m_lock;
    std::function<void()> m_onTrip;
    int m_launchedCount = 0;
    std::optional<TranscriptionError> m_tripError;
};

} // namespace murvane
