#pragma once
// A live client built only when its stream starts, on the stream queue: building it reads the
// provider's key from the keychain, which may wait on the Secret Service and so must not run on
// the main thread (where the take's streaming begins).

#include "Transcription/RealtimeTranscribing.h"

#include <functional>
#include <memory>
#include <mutex>

namespace murvane {

class KeyedRealtimeClient final : public RealtimeTranscribing {
public:
    // Blocking; called once, from start().
    using Build = std::function<std::shared_ptr<RealtimeTranscribing>()>;

    explicit KeyedRealtimeClient(Build build);

    TextUpdate onTextUpdate() const override;
    void setOnTextUpdate(TextUpdate callback) override;

    Status<TranscriptionError> start() override;
    void sendAudio(const QByteArray &chunk) override;
    QString finish() override;
    void close() override;
    bool dropped() const override;

private:
    std::shared_ptr<RealtimeTranscribing> inner() const;

    const Build m_build;
    mutable std::mutex m_lock;
    TextUpdate m_onTextUpdate;
    std::shared_ptr<RealtimeTranscribing> m_inner;
    bool m_closed = false;
};

} // namespace murvane
