#include "Audio/AudioRecorder.h"

#include "Audio/AudioFormat.h"
#include "Audio/AudioInputDeviceResolver.h"
#include "Audio/AudioLevel.h"
#include "Support/Log.h"
#include "Support/LogMessage.h"
#include "Support/MainThread.h"

#include <algorithm>
#include <utility>

namespace murvane {

namespace {

// Linux has no microphone permission outside sandboxes: capture is always authorized (3).
constexpr int microphoneAuthorization = 3;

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

std::optional<AudioCaptureSource::Device> AudioRecorder::selectedDevice()
{
    const QList<AudioInputDevice> available = m_devices.available();
    const AudioInputSelection selection = AudioInputDeviceResolver::resolve(m_pinnedInputDeviceUID, available);
    if (selection.kind() == AudioInputSelection::Kind::pinned) {
        if (auto device = m_source->device(*m_pinnedInputDeviceUID)) {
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

Status<AudioRecorderError> AudioRecorder::start()
{
    if (m_isRecording)
        return Success{};

    const quint64 take = ++m_lastTake;
    onCaptureThread([this] { resetTake(); });

    const auto device = selectedDevice();
    if (!device)
        return Failure{AudioRecorderError::recorder(AudioRecorderError::noMicrophone,
                                                    QStringLiteral("No microphone available. Connect one and try again."))};

    auto opened = m_source->open(*device, [this, take](AudioSampleBuffer buffer) { deliver(take, std::move(buffer)); });
    if (!opened) {
        const AudioCaptureSource::OpenError &error = opened.error();
        switch (error.kind) {
        case AudioCaptureSource::OpenError::Kind::inputFailed:
            Log::audio().notice(QStringLiteral("capture input FAILED for ") + device->name + QStringLiteral(": ")
                                + error.description);
            return Failure{AudioRecorderError{error.domain, error.code, error.description}};
        case AudioCaptureSource::OpenError::Kind::inputRejected:
            return Failure{AudioRecorderError::recorder(
                AudioRecorderError::inputUnavailable,
                QStringLiteral("Microphone ") + device->name + QStringLiteral(" is unavailable. Try again."))};
        case AudioCaptureSource::OpenError::Kind::outputRejected:
            break;
        }
        return Failure{AudioRecorderError::recorder(AudioRecorderError::cannotCapture,
                                                    QStringLiteral("Cannot capture audio. Try again."))};
    }

    setRecording(true);
    // Moved, not copied: the session must be destroyed on the capture thread.
    std::shared_ptr<Session> session = std::move(opened).value();
    onCaptureThread([this, take, session = std::move(session), chunkHandler = m_chunkHandler,
                     deviceName = device->name]() mutable {
        beginTake(take, std::move(session), std::move(chunkHandler), deviceName);
    });
    return Success{};
}

void AudioRecorder::stop(std::optional<std::chrono::steady_clock::time_point> endAt)
{
    setRecording(false);
    onCaptureThread([this, endAt] {
        stopSession();
        // Every buffer the source handed over before it stopped belongs to the take, up to `endAt`.
        drainPending();
        if (endAt)
            cutAfter(*endAt);
        finishTake();
    });
}

void AudioRecorder::cutAfter(std::chrono::steady_clock::time_point endAt)
{
    using namespace std::chrono;
    // The first buffer captured after `endAt` keeps the part before it (its frames end at its
    // capture time); everything later goes.
    qsizetype previousEnd = 0;
    std::optional<qsizetype> keep;
    for (const Mark &mark : m_marks) {
        if (mark.capturedAt <= endAt) {
            previousEnd = mark.end;
            continue;
        }
        const qsizetype bytes = mark.end - previousEnd;
        const auto began = mark.capturedAt - microseconds(qint64(bytes) * 1'000'000 / AudioFormat::bytesPerSecond);
        const qint64 before = endAt > began ? duration_cast<microseconds>(endAt - began).count() : 0;
        keep = previousEnd + std::min<qsizetype>(bytes, qsizetype(before * AudioFormat::bytesPerSecond / 1'000'000));
        break;
    }
    if (!keep)
        return;
    const qsizetype kept = *keep - *keep % AudioFormat::bytesPerSample;
    qsizetype cut = 0;
    {
        std::lock_guard lock(m_lock);
        cut = m_pcmBuffer.size() - kept;
        m_pcmBuffer.truncate(kept);
    }
    const auto late = duration_cast<milliseconds>(steady_clock::now() - endAt).count();
    Log::audio().notice(QStringLiteral("the stop came %1 ms after the key; %2s of audio after it left out")
                            .arg(late)
                            .arg(LogMessage::format(AudioFormat::seconds(cut), LogMessage::FloatFormat::oneDecimal)));
}

void AudioRecorder::deliver(quint64 take, AudioSampleBuffer buffer)
{
    if (!buffer.capturedAt)
        buffer.capturedAt = std::chrono::steady_clock::now();
    bool post = false;
    {
        std::lock_guard lock(m_pendingLock);
        m_pending.push_back({take, std::move(buffer)});
        post = !std::exchange(m_drainPosted, true);
    }
    if (post)
        onCaptureThread([this] { drainPending(); });
}

void AudioRecorder::drainPending()
{
    std::vector<PendingBuffer> pending;
    {
        std::lock_guard lock(m_pendingLock);
        pending.swap(m_pending);
        m_drainPosted = false;
    }
    for (const PendingBuffer &item : pending) {
        if (item.take == m_activeTake)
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
    m_converter.reset();
    m_marks.clear();
}

void AudioRecorder::beginTake(quint64 take, std::shared_ptr<Session> session, ChunkHandler chunkHandler,
                              const QString &deviceName)
{
    m_activeTake = take;
    m_takeChunkHandler = std::move(chunkHandler);
    m_session = std::move(session);
    m_session->start();
    if (!m_session->isRunning()) {
        stopSession();
        endTake();
        postTo(this, [this, take] {
            // A take already stopped, or followed by another, ends through stop() as usual.
            if (!m_isRecording || take != m_lastTake)
                return;
            setRecording(false);
            emit startFailed(AudioRecorderError::recorder(AudioRecorderError::didNotStart,
                                                          QStringLiteral("Microphone did not start. Try again.")));
        });
        return;
    }

    m_log.notice(QStringLiteral("AudioRecorder started on ") + deviceName);
    Log::audio().notice(QStringLiteral("capture started on ") + deviceName
                        + QStringLiteral(" → target 16kHz mono Int16 micAuth=")
                        + QString::number(microphoneAuthorization));
}

void AudioRecorder::stopSession()
{
    if (!m_session)
        return;
    if (m_session->isRunning())
        m_session->stop();
    m_session.reset();
}

void AudioRecorder::endTake()
{
    m_activeTake = 0;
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
                            .arg(LogMessage::format(AudioFormat::seconds(bytes), LogMessage::FloatFormat::oneDecimal))
                            .arg(dropped)
                            .arg(received));
    postTo(this, [this, pcm = std::move(pcm)] { emit takeFinished(pcm); });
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

    const std::optional<QString> dropReason =
        buffer.frameCount() > 0 ? process(buffer) : std::optional(QStringLiteral("pcmBuffer nil"));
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
    {
        std::lock_guard lock(m_lock);
        m_pcmBuffer.append(pcm);
        m_marks.push_back({buffer.capturedAt.value_or(std::chrono::steady_clock::now()), m_pcmBuffer.size()});
    }
    if (m_takeChunkHandler)
        m_takeChunkHandler(pcm);
    return std::nullopt;
}

void AudioRecorder::emitLevel(const AudioSampleBuffer &buffer)
{
    const float level = AudioLevel::displayLevel(AudioLevel::channelZeroRms(buffer));
    postTo(this, [this, level] { emit onLevel(level); });
}

} // namespace murvane
