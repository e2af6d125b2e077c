#pragma once
// Records the microphone for one take: captures from the pinned device (or the system default),
// converts every buffer to 16 kHz mono s16 on a serial capture queue, keeps the whole take,
// hands each converted piece to a chunk callback and reports a display level.

#include "Platform/AudioCaptureSource.h"
#include "Audio/AudioConverter.h"
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorderError.h"
#include "Support/Result.h"
#include "Support/SerialQueue.h"
#include "Support/SystemLog.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class AudioRecorder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioRecorder)

public:
    AudioRecorder(AudioInputDevices devices, std::shared_ptr<AudioCaptureSource> source, QObject *parent = nullptr);
    ~AudioRecorder() override;

    // Each converted piece, on the capture queue, outside the take lock. Set before start(); it
    // must never wait for the main thread (stop() waits for the capture queue).
    std::function<void(const QByteArray &)> onPCMChunk;
    // Each display level (0…1), on the main thread.
    std::function<void(float)> onLevel;
    // The chosen microphone's uid; none means the system default. Set before start().
    std::optional<QString> pinnedInputDeviceUID;

    // Main thread. Does nothing while recording; otherwise resets the take and starts capture,
    // blocking until it runs.
    [[nodiscard]] Status<AudioRecorderError> start();
    // Main thread. Stops capture, waits until every delivered buffer is converted, and logs the
    // take's totals. The take stays readable until the next start().
    void stop();
    bool isRecording() const { return m_isRecording; }

    // A copy of the take so far, taken under the take lock.
    QByteArray pcmBuffer() const;

private:
    std::optional<AudioCaptureSource::Device> selectedDevice();
    void receive(const AudioSampleBuffer &buffer);
    std::optional<QString> process(const AudioSampleBuffer &buffer);
    void emitLevel(const AudioSampleBuffer &buffer);
    void teardownSession();

    const AudioInputDevices m_devices;
    const std::shared_ptr<AudioCaptureSource> m_source;
    const SystemLog m_log;

    // Main thread.
    std::unique_ptr<AudioCaptureSource::Session> m_session;
    bool m_isRecording = false;
    quint64 m_lastTake = 0;

    // Capture queue.
    std::unique_ptr<AudioConverter> m_converter;
    bool m_loggedInputFormat = false;
    std::optional<QString> m_firstDropReason;
    quint64 m_activeTake = 0; // buffers of any other take are ignored
    std::function<void(const QByteArray &)> m_chunkHandler;

    mutable std::mutex m_lock;
    QByteArray m_pcmBuffer;
    qint64 m_receivedBuffers = 0;
    qint64 m_droppedBuffers = 0;

    // Last, so it drains its tasks while everything they touch still exists.
    SerialQueue m_captureQueue;
};

} // namespace murvane
