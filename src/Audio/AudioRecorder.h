#pragma once
// Records the microphone for one take: captures from the pinned device (or the system default),
// converts every buffer to 16 kHz mono s16 on the recorder's capture thread, keeps the whole take,
// hands each converted piece to a chunk callback and reports a display level.
// The main thread never waits for capture: opening, starting, stopping and finishing a take run on
// the capture thread, and what the main thread needs back arrives as signals. The key's own path
// may open the microphone and mark the take's end before the main thread hears the key.
//
// The audio's own clock places every frame: the n-th second handed over since the stream started
// was captured n seconds after its first frame, and when that was follows from the buffers read
// soonest (a piece is never read before its frames were captured). A take holds what was captured
// up to the key that ended it, however late its pieces were read and its stop was heard, and
// nothing captured after it reaches the chunk callback.

#include "Platform/AudioCaptureSource.h"
#include "Audio/AudioConverter.h"
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorderError.h"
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
    using TimePoint = std::chrono::steady_clock::time_point;

    // How long a stop waits for audio captured up to its key to be handed over (the sound server
    // sends it in pieces, later still on a busy machine) before it ends the take with what came.
    static constexpr std::chrono::milliseconds stopWaitLimit{2000};

    AudioRecorder(AudioInputDevices devices, std::shared_ptr<AudioCaptureSource> source, QObject *parent = nullptr);
    // Stops capture and waits for the capture thread to end.
    ~AudioRecorder() override;

    // Each converted piece, on the capture thread, outside the take lock. A take keeps the handler
    // set when it started.
    void setOnPCMChunk(ChunkHandler handler) { m_chunkHandler = std::move(handler); }
    // The chosen microphone's uid; none means the system default. Any thread; a capture opened
    // from then on uses it.
    std::optional<QString> pinnedInputDeviceUID() const;
    void setPinnedInputDeviceUID(std::optional<QString> uid);

    // Any thread, returns at once: the dictation key went down at `keyTime` and asks for a take.
    // The capture thread opens the microphone now; the take start() begins next takes this
    // capture over, and discardEarly() drops it. Nothing while a capture runs.
    void openForKey(TimePoint keyTime);
    // Any thread, returns at once: the key that ends the take moved at `endAt`; audio captured
    // after it is no longer handed to the chunk callback.
    void endAtKey(TimePoint endAt);

    // Main thread. Does nothing while recording. Otherwise starts a take: the capture the key
    // opened, or a new one; returns without waiting. A capture that cannot start ends the take
    // with startFailed().
    void start();
    // Main thread: the take a key opened the microphone for is not going to start.
    void discardEarly();
    // Main thread. Has the capture thread stop capture, convert every buffer delivered until
    // then and log the take's totals; takeFinished() follows. Also on an idle recorder. With
    // `endAt` (the key's own time, however late this is heard), the take is what was captured up
    // to it: the capture first waits (up to stopWaitLimit) for that audio to come.
    void stop(std::optional<TimePoint> endAt = std::nullopt);
    bool isRecording() const { return m_isRecording; }

    // A copy of the take so far, taken under the take lock.
    QByteArray pcmBuffer() const;

signals:
    void isRecordingChanged(bool isRecording);
    // Each display level (0…1).
    void onLevel(float level);
    // The current take's capture did not start; the recorder is idle again.
    void startFailed(const murvane::AudioRecorderError &error);
    // Once per stop(), with the whole take (16 kHz mono s16) as it stands after the last buffer,
    // whether the microphone gave any audio at all (it may all have come after the key), and why
    // capture was away for part of the take (empty when it ran throughout).
    void takeFinished(const QByteArray &pcm, bool microphoneGaveAudio, const QString &captureInterruption);

private:
    using Session = AudioCaptureSource::Session;

    template <typename F>
    void onCaptureThread(F &&work)
    {
        QMetaObject::invokeMethod(m_captureContext, std::forward<F>(work), Qt::QueuedConnection);
    }

    void setRecording(bool recording);

    // Any thread: the source's buffer handler.
    void deliver(quint64 session, AudioSampleBuffer buffer);

    // Capture thread.
    std::optional<AudioCaptureSource::Device> selectedDevice();
    // The system default when it is a real input, else the first real input.
    std::optional<AudioCaptureSource::Device> realDefaultDevice(const QList<AudioInputDevice> &inputs);
    // Opens and starts a capture for a take reset first; the error when none runs.
    std::optional<AudioRecorderError> openCapture();
    void openEarly(TimePoint keyTime);
    void beginTake(quint64 take, ChunkHandler chunkHandler);
    void reportStartFailed(quint64 take, const AudioRecorderError &error);
    void dropEarly();
    void stopTake(std::optional<TimePoint> endAt);
    void waitForAudioUpTo(TimePoint endAt);
    void drainPending();
    void resetTake();
    void stopSession();
    void endTake();
    void finishTake();
    void cutAfter(TimePoint endAt);
    void receive(const AudioSampleBuffer &buffer);
    std::optional<QString> process(const AudioSampleBuffer &buffer);
    void append(const QByteArray &pcm);
    // Hands the chunk callback the take's audio not yet handed over, up to the end (when known).
    void forward();
    // When the last frame handed over was captured; none before the first.
    std::optional<TimePoint> audioEnd() const;
    // The take's bytes captured up to `time`.
    qsizetype bytesUpTo(TimePoint time) const;
    void emitLevel(const AudioSampleBuffer &buffer);

    const AudioInputDevices m_devices;
    const std::shared_ptr<AudioCaptureSource> m_source;
    const SystemLog m_log;

    mutable std::mutex m_pinnedLock;
    std::optional<QString> m_pinnedInputDeviceUID;

    // Main thread.
    ChunkHandler m_chunkHandler;
    bool m_isRecording = false;
    quint64 m_lastTake = 0;

    // One thread for the recorder's life: the capture session runs there (it needs an event
    // loop), buffers are converted there, and takes begin and end there, in the order asked.
    QThread m_captureThread;
    QObject *m_captureContext; // lives on m_captureThread

    // Capture thread.
    std::shared_ptr<Session> m_session;
    quint64 m_sessionId = 0; // buffers of any other session are ignored
    quint64 m_lastSessionId = 0;
    // A capture the key opened that no take has taken over yet, or the reason it did not open.
    bool m_openedForKey = false;
    std::optional<AudioRecorderError> m_keyOpenError;
    std::optional<TimePoint> m_keyDownAt;
    std::unique_ptr<AudioConverter> m_converter;
    bool m_loggedInputFormat = false;
    std::optional<QString> m_firstDropReason;
    std::optional<QString> m_interruption;
    ChunkHandler m_takeChunkHandler;
    // The audio's own clock: seconds handed over since the stream started, and the earliest
    // (read time − that) seen, which is when its first frame was captured.
    double m_capturedSeconds = 0;
    std::optional<TimePoint> m_firstFrameAt;
    // The last piece moved that estimate earlier (the first piece, or one of a burst).
    bool m_firstFrameMoved = false;
    std::optional<TimePoint> m_endAt;
    qsizetype m_forwarded = 0; // bytes of the take handed to the chunk callback

    // Buffers handed over by the source, waiting for the capture thread.
    struct PendingBuffer {
        quint64 session = 0;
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
