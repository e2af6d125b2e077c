#pragma once
// Carries a take's batch error from the client's completion thread to the main thread, where the
// take is finished: each store replaces the earlier error, each take empties the box.

#include "Transcription/TranscriptionError.h"

#include <mutex>
#include <optional>
#include <utility>

namespace murvane {

class ErrorBox final {
public:
    void store(TranscriptionError error)
    {
        std::lock_guard lock(m_lock);
        m_error = std::move(error);
    }

    std::optional<TranscriptionError> take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_error, std::nullopt);
    }

    bool hasError() const
    {
        std::lock_guard lock(m_lock);
        return m_error.has_value();
    }

private:
    mutable std::mutex m_lock;
    std::optional<TranscriptionError> m_error;
};

} // namespace murvane
