#pragma once
// Microphone capture: the devices as Qt Multimedia lists them, the capture itself through the app's
// own connection to the sound server (PulseCaptureSession), which lives through the server's
// restarts. Buffers reach the handler on the connection's thread as 32-bit float mono at the
// device's rate where the device allows it, in the pieces the server sends (50 ms).

#include "Platform/AudioCaptureSource.h"

#include <memory>

namespace murvane {

class PulseConnection;

class QtAudioCaptureSource final : public AudioCaptureSource {
public:
    // Over the process's shared connection when none is given.
    explicit QtAudioCaptureSource(std::shared_ptr<PulseConnection> connection = nullptr);

    std::optional<Device> device(const QString &uid) override;
    std::optional<Device> defaultDevice() override;
    Result<std::unique_ptr<Session>, OpenError> open(const Device &device, BufferHandler handler) override;

private:
    const std::shared_ptr<PulseConnection> m_connection;
};

} // namespace murvane
