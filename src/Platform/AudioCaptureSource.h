#pragma once
// The platform's microphone capture, as the recorder drives it. The Linux implementation lists
// devices through Qt Multimedia and captures through its own sound server connection
// (Platform/Audio); tests push buffers from a fake.

#include "Platform/AudioSampleBuffer.h"
#include "Support/Result.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class AudioCaptureSource {
public:
    struct Device {
        QString uid;
        QString name;
        bool operator==(const Device &) const = default;
    };

    // One capture from one device. Destroying it stops it. Its owner starts, stops and destroys it
    // on one thread that runs a Qt event loop (the recorder's capture thread), never on the main
    // thread: starting and stopping may wait for the sound server.
    class Session {
    public:
        virtual ~Session() = default;
        // Returns once capture runs or has failed to start.
        virtual void start() = 0;
        virtual bool isRunning() const = 0;
        // Hands the handler, now, what the system has captured and not yet handed over (the
        // recorder asks while it waits for the audio of a take's last moment).
        virtual void deliverCaptured() = 0;
        // Hands over what was captured until now, then returns once capture has stopped; no
        // buffer reaches the handler afterwards.
        virtual void stop() = 0;
        // Why capture was away for part of the session, or is now (the sound server went away,
        // the device was removed); none while it ran throughout.
        virtual std::optional<QString> interruption() const { return std::nullopt; }
    };

    struct OpenError {
        enum class Kind {
            inputFailed,    // the device could not be opened at all: domain, code and description tell why
            inputRejected,  // the device exists but refuses the capture format
            outputRejected, // the captured data cannot be delivered to us
        };
        Kind kind = Kind::inputFailed;
        QString domain;
        int code = 0;
        QString description;
    };

    // Called for each buffer in capture order, on the session's thread or one of the source's
    // choosing. Every frame captured since the session started comes through, in order: the
    // recorder tells their capture times from their count.
    using BufferHandler = std::function<void(AudioSampleBuffer)>;

    virtual ~AudioCaptureSource() = default;

    virtual std::optional<Device> device(const QString &uid) = 0;
    virtual std::optional<Device> defaultDevice() = 0;
    // Quick, on any thread: finds the device and its capture format; capture starts with the session.
    virtual Result<std::unique_ptr<Session>, OpenError> open(const Device &device, BufferHandler handler) = 0;
};

} // namespace murvane
