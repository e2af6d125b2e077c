#pragma once
// Carries a live client's running transcript to its text-update callback on the main thread,
// asynchronously. A call queued while the client (and so this relay) is being released is
// dropped, so an update never reaches a client that is gone.

#include "Transcription/RealtimeTranscribing.h"

#include <QString>

#include <memory>

namespace murvane {

class TextUpdateRelay final {
public:
    TextUpdateRelay();
    ~TextUpdateRelay();
    TextUpdateRelay(const TextUpdateRelay &) = delete;
    TextUpdateRelay &operator=(const TextUpdateRelay &) = delete;

    RealtimeTranscribing::TextUpdate callback() const;
    void setCallback(RealtimeTranscribing::TextUpdate callback);

    // Any thread. Without an application object there is no main thread to run on: dropped.
    void post(const QString &text) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace murvane
