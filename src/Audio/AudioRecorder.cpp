#include "Audio/AudioRecorder.h"

#include "Audio/AudioFormat.h"
#include "Audio/AudioInputDeviceResolver.h"
#include "Audio/AudioLevel.h"
#include "Support/Log.h"
#include "Support/LogMessage.h"
#include "Support/MainThread.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace murvane {

namespace {

using namespace std::chrono;

// Linux has no microphone permission outside sandboxes: capture is always authorized (3).
constexpr int microphoneAuthorization = 3;

// A backlog (audio captured before the take's path was chosen) goes to the chunk callback in
// pieces no longer than the live ones.
constexpr qsizetype largestChunk = AudioFormat::bytesPerSecond / 10;

// How often a stop looks again for the audio of the key's moment while it waits.
constexpr milliseconds waitStep{10};

// Pieces read a little sooner or later than the best one are the sound server's usual jitter;
// one that moves the first frame earlier by more came late with others still to come.
constexpr milliseconds firstFrameTolerance{2};

QString oneDecimal(double seconds)
{
    return LogMessage::format(seconds, LogMessage::FloatFormat::oneDecimal);
}

} // namespace

AudioRecorder::AudioRecorder(AudioInputDevices devices, std::shared_ptr<AudioCaptureSource> source, QObject *parent)
    : QObject(parent)
    , m_devices(std::move(devices))
    , m_source(std::move(source))
    , m_log(QStringLiteral("Trellisan"), QStringLiteral("AudioRecorder"))
    , m_captureContext(new QObject)
{
    m_captureThread.setObjectName(QStringLiteral("audio-capture"));
    m_captureContext->moveToThread(&m_captureThread);
    m_captureThread.start();
}

AudioRecorder::~AudioRecorder()
{
    // The session stops on the thread it runs on; this is the thread's last task.
    onCaptureThread([this] {
        stopSession();
        endTake();
        m_captureThread.quit();
    });
    m_captureThread.wait();
    delete m_captureContext;
}

std::optional<QString> AudioRecorder::pinnedInputDeviceUID() const
{
    std::lock_guard lock(m_pinnedLock);
    return m_pinnedInputDeviceUID;
}

void AudioRecorder::setPinnedInputDeviceUID(std::optional<QString> uid)
{
    std::lock_guard lock(m_pinnedLock);
    m_pinnedInputDeviceUID = std::move(uid);
}

QByteArray AudioRecorder::pcmBuffer() const
{
    std::lock_guard lock(m_lock);
    return m_pcmBuffer;
}

void AudioRecorder::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged(recording);
}

// --- Main thread and any thread ---

void AudioRecorder::openForKey(TimePoint keyTime)
{
    onCaptureThread([this, keyTime] { openEarly(keyTime); });
}

void AudioRecorder::endAtKey(TimePoint endAt)
{
    onCaptureThread([this, endAt] {
        if (!m_session)
            return;
        m_endAt = endAt;
    });
}

void AudioRecorder::start()
{
    if (m_isRecording)
        return;
    const quint64 take = ++m_lastTake;
    setRecording(true);
    onCaptureThread([this, take, chunkHandler = m_chunkHandler]() mutable { beginTake(take, std::move(chunkHandler)); });
}

void AudioRecorder::discardEarly()
{
    onCaptureThread([this] { dropEarly(); });
}

void AudioRecorder::stop(std::optional<TimePoint> endAt)
{
    setRecording(false);
    onCaptureThread([this, endAt] { stopTake(endAt); });
}

void AudioRecorder::deliver(quint64 session, AudioSampleBuffer buffer)
{
    if (!buffer.readAt)
        buffer.readAt = steady_clock::now();
    bool post = false;
    {
        std::lock_guard lock(m_pendingLock);
        m_pending.push_back({session, std::move(buffer)});
        post = !std::exchange(m_drainPosted, true);
    }
    if (post)
        onCaptureThread([this] { drainPending(); });
}

// --- Capture thread: opening ---

std::optional<AudioCaptureSource::Device> AudioRecorder::selectedDevice()
{
    const std::optional<QString> pinned = pinnedInputDeviceUID();
    const QList<AudioInputDevice> available = m_devices.available();
    const AudioInputSelection selection = AudioInputDeviceResolver::resolve(pinned, available);
    if (selection.kind() == AudioInputSelection::Kind::pinned) {
        if (auto device = m_source->device(*pinned)) {
            Log::audio().notice(QStringLiteral("mic: pinned ") + device->name);
            return device;
        }
        Log::audio().notice(QStringLiteral("mic: pinned device not vended by Qt Multimedia, using system default"));
    } else if (selection.pinnedMissing()) {
        Log::audio().notice(QStringLiteral("mic: pinned device NOT connected, using system default"));
    } else {
        Log::audio().notice(QStringLiteral("mic: system default"));
    }
    return realDefaultDevice(available);
}

std::optional<AudioCaptureSource::Device> AudioRecorder::realDefaultDevice(const QList<AudioInputDevice> &inputs)
{
    // On a machine without a microphone the system default is an output's monitor: recording it
    // would capture the desktop's sound. Only a listed input (monitors are not) will do.
    auto isInput = [&](const QString &uid) {
        return std::any_of(inputs.begin(), inputs.end(), [&](const AudioInputDevice &input) { return input.uid == uid; });
    };
    if (auto device = m_source->defaultDevice(); device && isInput(device->uid))
        return device;
    for (const AudioInputDevice &input : inputs) {
        if (auto device = m_source->device(input.uid)) {
            Log::audio().notice(QStringLiteral("mic: the system default is no microphone, using ") + device->name);
            return device;
        }
    }
    return std::nullopt;
}

std::optional<AudioRecorderError> AudioRecorder::openCapture()
{
    const auto device = selectedDevice();
    if (!device)
        return AudioRecorderError::recorder(AudioRecorderError::noMicrophone,
                                            QStringLiteral("No microphone available. Connect one and try again."));

    const quint64 session = ++m_lastSessionId;
    auto opened = m_source->open(*device, [this, session](AudioSampleBuffer buffer) { deliver(session, std::move(buffer)); });
    if (!opened) {
        const AudioCaptureSource::OpenError &error = opened.error();
        switch (error.kind) {
        case AudioCaptureSource::OpenError::Kind::inputFailed:
            Log::audio().notice(QStringLiteral("capture input FAILED for ") + device->name + QStringLiteral(": ")
                                + error.description);
            return AudioRecorderError{error.domain, error.code, error.description};
        case AudioCaptureSource::OpenError::Kind::inputRejected:
            return AudioRecorderError::recorder(AudioRecorderError::inputUnavailable,
                                                QStringLiteral("Microphone ") + device->name
                                                    + QStringLiteral(" is unavailable. Try again."));
        case AudioCaptureSource::OpenError::Kind::outputRejected:
            break;
        }
        return AudioRecorderError::recorder(AudioRecorderError::cannotCapture,
                                            QStringLiteral("Cannot capture audio. Try again."));
    }

    m_sessionId = session;
    m_session = std::move(opened).value();
    m_session->start();
    if (!m_session->isRunning()) {
        stopSession();
        endTake();
        return AudioRecorderError::recorder(AudioRecorderError::didNotStart,
                                            QStringLiteral("Microphone did not start. Try again."));
    }
    m_log.notice(QStringLiteral("AudioRecorder started on ") + device->name);
    Log::audio().notice(QStringLiteral("capture started on ") + device->name
                        + QStringLiteral(" → target 16kHz mono Int16 micAuth=") + QString::number(microphoneAuthorization));
    return std::nullopt;
}

void AudioRecorder::openEarly(TimePoint keyTime)
{
    // A take records, or an earlier key's capture still waits for its take.
    if (m_session || m_openedForKey)
        return;
    resetTake();
    m_openedForKey = true;
    m_keyDownAt = keyTime;
    m_keyOpenError = openCapture();
}

void AudioRecorder::beginTake(quint64 take, ChunkHandler chunkHandler)
{
    if (std::exchange(m_openedForKey, false)) {
        if (const std::optional<AudioRecorderError> error = std::exchange(m_keyOpenError, std::nullopt)) {
            reportStartFailed(take, *error);
            return;
        }
        if (m_session) {
            // The backlog goes to the take's path first, then the live pieces.
            m_takeChunkHandler = std::move(chunkHandler);
            forward();
            return;
        }
    }
    if (m_session)
        return; // start() refuses a second take while one records
    resetTake();
    if (const std::optional<AudioRecorderError> error = openCapture())
        reportStartFailed(take, *error);
    else
        m_takeChunkHandler = std::move(chunkHandler);
}

void AudioRecorder::reportStartFailed(quint64 take, const AudioRecorderError &error)
{
    postTo(this, [this, take, error] {
        // A take already stopped, or followed by another, ends through stop() as usual.
        if (!m_isRecording || take != m_lastTake)
            return;
        setRecording(false);
        emit startFailed(error);
    });
}

void AudioRecorder::dropEarly()
{
    if (!std::exchange(m_openedForKey, false))
        return;
    m_keyOpenError.reset();
    stopSession();
    endTake();
    Log::audio().notice(QStringLiteral("the capture opened at the key is dropped: no take started"));
}

// --- Capture thread: stopping ---

void AudioRecorder::stopTake(std::optional<TimePoint> endAt)
{
    m_openedForKey = false;
    m_keyOpenError.reset();
    if (m_session && endAt)
        waitForAudioUpTo(*endAt);
    stopSession();
    // Every buffer the source handed over before it stopped belongs to the take, up to `endAt`.
    drainPending();
    if (m_converter) {
        // What the resampler still holds is the take's last moment.
        if (const QByteArray rest = m_converter->flush(); !rest.isEmpty())
            append(rest);
    }
    if (endAt) {
        m_endAt = endAt;
        cutAfter(*endAt);
    }
    if (m_keyDownAt && m_firstFrameAt)
        Log::audio().notice(QStringLiteral("the take's audio begins %1 ms after the key went down")
                                .arg(duration_cast<milliseconds>(*m_firstFrameAt - *m_keyDownAt).count()));
    forward();
    finishTake();
}

void AudioRecorder::waitForAudioUpTo(TimePoint endAt)
{
    // The sound server sends audio in pieces, and on a busy machine late: the key's moment may
    // not have been handed over yet.
    const TimePoint deadline = std::max(endAt, steady_clock::now()) + stopWaitLimit;
    for (;;) {
        m_session->deliverCaptured();
        drainPending();
        // A piece that moved the first frame earlier came in a burst whose later pieces place the
        // audio earlier still: the audio reaches the key only by a reckoning that a later piece
        // no longer moves.
        const std::optional<TimePoint> end = audioEnd();
        if (end && *end >= endAt && !m_firstFrameMoved)
            return;
        if (!m_session->isRunning() || steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(waitStep);
    }
    Log::audio().notice(QStringLiteral("the microphone's audio did not reach the key's moment within %1 s")
                            .arg(oneDecimal(duration<double>(stopWaitLimit).count())));
}

void AudioRecorder::cutAfter(TimePoint endAt)
{
    qsizetype cut = 0;
    {
        std::lock_guard lock(m_lock);
        const qsizetype kept = std::min(m_pcmBuffer.size(), bytesUpTo(endAt));
        cut = m_pcmBuffer.size() - kept;
        m_pcmBuffer.truncate(kept);
    }
    const auto late = duration_cast<milliseconds>(steady_clock::now() - endAt).count();
    Log::audio().notice(QStringLiteral("the stop came %1 ms after the key; %2s of audio after it left out")
                            .arg(late)
                            .arg(oneDecimal(AudioFormat::seconds(cut))));
}

void AudioRecorder::stopSession()
{
    if (!m_session)
        return;
    if (m_session->isRunning())
        m_session->stop();
    if (!m_interruption)
        m_interruption = m_session->interruption();
    m_session.reset();
}

void AudioRecorder::endTake()
{
    m_sessionId = 0;
    m_converter.reset();
    m_takeChunkHandler = nullptr;
}

void AudioRecorder::finishTake()
{
    endTake();

    QByteArray pcm;
    qint64 received = 0;
    qint64 dropped = 0;
    {
        std::lock_guard lock(m_lock);
        pcm = m_pcmBuffer;
        received = m_receivedBuffers;
        dropped = m_droppedBuffers;
    }
    const qint64 bytes = pcm.size();
    m_log.notice(QStringLiteral("AudioRecorder stopped; captured %1 PCM bytes").arg(bytes));
    Log::audio().notice(QStringLiteral("⏹ captured %1 PCM bytes (~%2s) dropped=%3 received=%4")
                            .arg(bytes)
                            .arg(oneDecimal(AudioFormat::seconds(bytes)))
                            .arg(dropped)
                            .arg(received));
    const bool gaveAudio = m_capturedSeconds > 0;
    const QString interruption = std::exchange(m_interruption, std::nullopt).value_or(QString());
    if (!interruption.isEmpty())
        Log::audio().notice(QStringLiteral("the take's capture was interrupted: ") + interruption);
    postTo(this, [this, pcm = std::move(pcm), gaveAudio, interruption] { emit takeFinished(pcm, gaveAudio, interruption); });
}

// --- Capture thread: the take's audio ---

void AudioRecorder::drainPending()
{
    std::vector<PendingBuffer> pending;
    {
        std::lock_guard lock(m_pendingLock);
        pending.swap(m_pending);
        m_drainPosted = false;
    }
    for (const PendingBuffer &item : pending) {
        if (item.session != 0 && item.session == m_sessionId)
            receive(item.buffer);
    }
}

void AudioRecorder::resetTake()
{
    {
        std::lock_guard lock(m_lock);
        m_pcmBuffer.clear();
        m_receivedBuffers = 0;
        m_droppedBuffers = 0;
    }
    m_loggedInputFormat = false;
    m_firstDropReason.reset();
    m_interruption.reset();
    m_converter.reset();
    m_takeChunkHandler = nullptr;
    m_capturedSeconds = 0;
    m_firstFrameAt.reset();
    m_firstFrameMoved = false;
    m_endAt.reset();
    m_keyDownAt.reset();
    m_forwarded = 0;
}

void AudioRecorder::receive(const AudioSampleBuffer &buffer)
{
    {
        std::lock_guard lock(m_lock);
        ++m_receivedBuffers;
    }
    if (!m_loggedInputFormat) {
        m_loggedInputFormat = true;
        Log::audio().notice(buffer.hasUsableFormat()
                                ? QStringLiteral("input format: ") + buffer.describeFormat()
                                : QStringLiteral("input format: none on first buffer"));
    }

    const qsizetype frames = buffer.frameCount();
    if (frames > 0) {
        // Read no sooner than its last frame was captured: the stream began at most this long
        // before.
        m_capturedSeconds += double(frames) / buffer.sampleRate;
        const TimePoint began = *buffer.readAt - duration_cast<steady_clock::duration>(duration<double>(m_capturedSeconds));
        m_firstFrameMoved = !m_firstFrameAt || began < *m_firstFrameAt - firstFrameTolerance;
        m_firstFrameAt = m_firstFrameAt ? std::min(*m_firstFrameAt, began) : began;
    }

    const std::optional<QString> dropReason = frames > 0 ? process(buffer) : std::optional(QStringLiteral("pcmBuffer nil"));
    if (!dropReason)
        return;
    {
        std::lock_guard lock(m_lock);
        ++m_droppedBuffers;
    }
    if (!m_firstDropReason) {
        m_firstDropReason = dropReason;
        Log::audio().notice(QStringLiteral("first dropped buffer: ") + *dropReason);
    }
}

std::optional<QString> AudioRecorder::process(const AudioSampleBuffer &buffer)
{
    if (!m_converter || !m_converter->accepts(buffer)) {
        m_converter = AudioConverter::create(buffer.sampleRate, buffer.channelCount);
        if (!m_converter)
            return QStringLiteral("converter nil");
    }

    auto converted = m_converter->convert(buffer);
    if (!converted) {
        m_log.error(QStringLiteral("convert error: ") + converted.error());
        return QStringLiteral("convert error: ") + converted.error() + QStringLiteral(" (")
               + buffer.describeFormat() + QStringLiteral(")");
    }
    const QByteArray pcm = std::move(converted).value();
    // Not a drop: at the start of a take the resampler's filter is still filling, and these
    // samples come out with the next buffers.
    if (pcm.isEmpty())
        return std::nullopt;

    emitLevel(buffer);
    append(pcm);
    forward();
    return std::nullopt;
}

void AudioRecorder::append(const QByteArray &pcm)
{
    std::lock_guard lock(m_lock);
    m_pcmBuffer.append(pcm);
}

void AudioRecorder::forward()
{
    if (!m_takeChunkHandler)
        return;
    qsizetype end = 0;
    {
        std::lock_guard lock(m_lock);
        end = m_pcmBuffer.size();
    }
    if (m_endAt)
        end = std::min(end, bytesUpTo(*m_endAt));
    while (m_forwarded < end) {
        const qsizetype length = std::min(end - m_forwarded, largestChunk);
        QByteArray chunk;
        {
            std::lock_guard lock(m_lock);
            chunk = m_pcmBuffer.mid(m_forwarded, length);
        }
        m_forwarded += length;
        m_takeChunkHandler(chunk);
    }
}

std::optional<AudioRecorder::TimePoint> AudioRecorder::audioEnd() const
{
    if (!m_firstFrameAt)
        return std::nullopt;
    return *m_firstFrameAt + duration_cast<steady_clock::duration>(duration<double>(m_capturedSeconds));
}

qsizetype AudioRecorder::bytesUpTo(TimePoint time) const
{
    // The take's samples follow the stream's: its n-th second of samples is the stream's n-th.
    if (!m_firstFrameAt || time <= *m_firstFrameAt)
        return 0;
    const double seconds = duration<double>(time - *m_firstFrameAt).count();
    // Less than a sample's thousandth is rounding in the clocks' nanoseconds, not audio after it.
    const auto samples = qsizetype(std::floor(seconds * AudioFormat::sampleRate + 1e-3));
    return samples * AudioFormat::bytesPerSample;
}

void AudioRecorder::emitLevel(const AudioSampleBuffer &buffer)
{
    const float level = AudioLevel::displayLevel(AudioLevel::channelZeroRms(buffer));
    postTo(this, [this, level] { emit onLevel(level); });
}

} // namespace murvane
