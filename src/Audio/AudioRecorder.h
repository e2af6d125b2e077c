#pragma once
// Records the microphone for one take: captures from the pinned device (or the system default),
// converts every buffer to 16 kHz mono s16 on the recorder's capture thread, keeps the whole take,
// hands each converted piece to a chunk callback and reports a display level.
// The main thread never waits for capture: starting, stopping and finishing a take run on the
// capture thread, and what the main thread needs back arrives as signals.

#include "Platform/AudioCaptureSource.h"
#include "Audio/AudioConverter.h"
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorderError.h"
#include "Support/Result.h"
#include "Support/SystemLog.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace murvane {

class AudioRecorder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioRecorder)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    using ChunkHandler = std::function<void(const QByteArray &)>;

    AudioRecorder(AudioInputDevices devices, std::shared_ptr<AudioCaptureSource> source, QObject *parent = nullptr);
    // Stops capture and waits for the capture thread to end.
    ~AudioRecorder() override;

    // Each converted piece, on the capture thread, outside the take lock. A take keeps the handler
    // set when it started.
    void setOnPCMChunk(ChunkHandler handler) { m_chunkHandler = std::move(handler); }
    // The chosen microphone's uid; none means the system default. Set before start().
    std::optional<QString> pinnedInputDeviceUID() const { return m_pinnedInputDeviceUID; }
    void setPinnedInputDeviceUID(std::optional<QString> uid) { m_pinnedInputDeviceUID = std::move(uid); }

    // Main thread. Does nothing while recording. Otherwise resets the take and has the capture
    // thread start capturing; returns without waiting for it. What is known at once (no
    // microphone, a device that cannot be opened) fails here; capture that then does not run
    // ends the take with startFailed().
    [[nodiscard]] Status<AudioRecorderError> start();
    // Main thread. Has the capture thread stop capture, convert every buffer delivered until
    // then and log the take's totals; takeFinished() follows. Also on an idle recorder. With
    // `endAt` (the key-up's own time, heard late), what was captured after it is left out.
    void stop(std::optional<std::chrono::steady_clock::time_point> endAt = std::nullopt);
    bool isRecording() const { return m_isRecording; }

    // A copy of the take so far, taken under the take lock.
    QByteArray pcmBuffer() const;

signals:
    void isRecordingChanged(bool isRecording);
    // Each display level (0…1).
    void onLevel(float level);
    // The current take's capture did not run (code 6); the recorder is idle again.
    void startFailed(const murvane::AudioRecorderError &error);
    // Once per stop(), with the whole take (16 kHz mono s16) as it stands after the last buffer.
    void takeFinished(const QByteArray &pcm);

private:
    using Session = AudioCaptureSource::Session;

    template <typename F>
    void onCaptureThread(F &&work)
    {
        QMetaObject::invokeMethod(m_captureContext, std::forward<F>(work), Qt::QueuedConnection);
    }

    void setRecording(bool recording);
    std::optional<AudioCaptureSource::Device> selectedDevice();
    // The system default when it is a real input, else the first real input.
    std::optional<AudioCaptureSource::Device> realDefaultDevice(const QList<AudioInputDevice> &inputs);

    // Any thread: the source's buffer handler.
    void deliver(quint64 take, AudioSampleBuffer buffer);

    // Capture thread.
    void drainPending();
    void resetTake();
    void beginTake(quint64 take, std::shared_ptr<Session> session, ChunkHandler chunkHandler,
                   const QString &deviceName);
    void stopSession();
    void endTake();
    void finishTake();
    void cutAfter(std::chrono::steady_clock::time_point endAt);
    void receive(const AudioSampleBuffer &buffer);
    std::optional<QString> process(const AudioSampleBuffer &buffer);
    void emitLevel(const AudioSampleBuffer &buffer);

    const AudioInputDevices m_devices;
    const std::shared_ptr<AudioCaptureSource> m_source;
    const SystemLog m_log;

    // Main thread.
    std::optional<QString> m_pinnedInputDeviceUID;
    ChunkHandler m_chunkHandler;
    bool m_isRecording = false;
    quint64 m_lastTake = 0;

    // One thread for the recorder's life: the capture session runs there (it needs an event
    // loop), buffers are converted there, and takes begin and end there, in the order asked.
    QThread m_captureThread;
    QObject *m_captureContext; // lives on m_captureThread

    // Capture thread.
    std::shared_ptr<Session> m_session;
    std::unique_ptr<AudioConverter> m_converter;
    bool m_loggedInputFormat = false;
    std::optional<QString> m_firstDropReason;
    quint64 m_activeTake = 0; // buffers of any other take are ignored
    ChunkHandler m_takeChunkHandler;
    // Where each converted buffer ended in the take, and when it was captured: the take's audio
    // clock, so a stop can end it at an earlier time.
    struct Mark {
        std::chrono::steady_clock::time_point capturedAt;
        qsizetype end = 0;
    };
    std::vector<Mark> m_marks;

    // Buffers handed over by the source, waiting for the capture thread.
    struct PendingBuffer {
        quint64 take = 0;
        AudioSampleBuffer buffer;
    };
    std::mutex m_pendingLock;
    std::vector<PendingBuffer> m_pending;
    bool m_drainPosted = false;

    mutable std::mutex m_lock;
    QByteArray m_pcmBuffer;
    qint64 m_receivedBuffers = 0;
    qint64 m_droppedBuffers = 0;
};

} // namespace murvane
