#pragma once
// Microphone capture through Qt Multimedia's QAudioSource. A session runs its source on the thread
// that starts it (the recorder's capture thread, so a busy main thread never starves the capture);
// buffers reach the handler on that thread as 32-bit float mono at the device's rate where the
// server allows it, in the pieces the server sends (50 ms).

#include "Platform/AudioCaptureSource.h"

namespace murvane {

class QtAudioCaptureSource final : public AudioCaptureSource {
public:
    std::optional<Device> device(const QString &uid) override;
    std::optional<Device> defaultDevice() override;
    Result<std::unique_ptr<Session>, OpenError> open(const Device &device, BufferHandler handler) override;
};

} // namespace murvane
