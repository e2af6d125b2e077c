#pragma once
// One capture of a sound server source through the app's own connection (PulseConnection), as
// 32-bit float mono at a rate of the caller's choice. It lives through the server's mishaps: a
// server that stops a while delivers late, a stream that fails (the server restarted, the source
// removed) is made again as soon as it can be, and the time it was away is handed on as silence,
// so the recorder's clock still holds. Buffers reach the handler on the connection's thread.

#include "Platform/AudioCaptureSource.h"

#include <pulse/stream.h>

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>

namespace murvane {

class PulseConnection;

class PulseCaptureSession final : public AudioCaptureSource::Session {
public:
    PulseCaptureSession(std::shared_ptr<PulseConnection> connection, QByteArray sourceName, int sampleRate,
                        AudioCaptureSource::BufferHandler handler);
    ~PulseCaptureSession() override;

    // Returns at once; capture begins as soon as the server takes the stream.
    void start() override;
    // From start() to stop(), also while the stream is being made again.
    bool isRunning() const override;
    void deliverCaptured() override;
    void stop() override;
    std::optional<QString> interruption() const override;

private:
    class Stream;
    std::unique_ptr<Stream> m_stream;
};

} // namespace murvane
