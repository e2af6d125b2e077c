#include "Audio/AudioRecorder.h"

#include "Audio/AudioFormat.h"
#include "Audio/AudioInputDeviceResolver.h"
#include "Audio/AudioLevel.h"
#include "Support/Log.h"
#include "Support/LogMessage.h"
#include "Support/MainThread.h"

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
    , m_captureQueue(QStringLiteral("com.orlwen.Trellisan.capture"))
{
}

AudioRecorder::~AudioRecorder()
{
    teardownSession();
}

QByteArray AudioRecorder::pcmBuffer() const
{
    std::lock_guard lock(m_lock);
    return m_pcmBuffer;
}

std::optional<AudioCaptureSource::Device> AudioRecorder::selectedDevice()
{
    const AudioInputSelection selection =
        AudioInputDeviceResolver::resolve(pinnedInputDeviceUID, m_devices.available());
    if (selection.kind() == AudioInputSelection::Kind::pinned) {
        if (auto device = m_source->device(*pinnedInputDeviceUID)) {
            Log::audio().notice(QStringLiteral("mic: pinned ") + device->name);
            return device;
        }
        Log::audio().notice(QStringLiteral("mic: pinned device not vended by Qt Multimedia, using system default"));
    } else if (selection.pinnedMissing()) {
        Log::audio().notice(QStringLiteral("mic: pinned device NOT connected, using system default"));
    } else {
        Log::audio().notice(QStringLiteral("mic: system default"));
    }
    return m_source->defaultDevice();
}

Status<AudioRecorderError> AudioRecorder::start()
{
    if (m_isRecording)
        return Success{};

    {
        std::lock_guard lock(m_lock);
        m_pcmBuffer.clear();
        m_receivedBuffers = 0;
        m_droppedBuffers = 0;
    }
    const quint64 take = ++m_lastTake;
    m_captureQueue.sync([this, take, chunkHandler = onPCMChunk] {
        m_loggedInputFormat = false;
        m_firstDropReason.reset();
        m_converter.reset();
        m_activeTake = take;
        m_chunkHandler = chunkHandler;
    });

    const auto device = selectedDevice();
    if (!device)
        return Failure{AudioRecorderError::recorder(AudioRecorderError::noMicrophone,
                                                    QStringLiteral("No microphone available."))};

    auto opened = m_source->open(*device, [this, take](AudioSampleBuffer buffer) {
        m_captureQueue.async([this, take, buffer = std::move(buffer)] {
            if (take == m_activeTake)
                receive(buffer);
        });
    });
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

    m_session = std::move(opened).value();
    m_session->start();
    if (!m_session->isRunning()) {
        teardownSession();
        return Failure{AudioRecorderError::recorder(AudioRecorderError::didNotStart,
                                                    QStringLiteral("Microphone did not start. Try again."))};
    }

    m_isRecording = true;
    m_log.notice(QStringLiteral("AudioRecorder started on ") + device->name);
    Log::audio().notice(QStringLiteral("capture started on ") + device->name
                        + QStringLiteral(" → target 16kHz mono Int16 micAuth=")
                        + QString::number(microphoneAuthorization));
    return Success{};
}

void AudioRecorder::stop()
{
    teardownSession();

    qint64 bytes = 0;
    qint64 received = 0;
    qint64 dropped = 0;
    {
        std::lock_guard lock(m_lock);
        bytes = m_pcmBuffer.size();
        received = m_receivedBuffers;
        dropped = m_droppedBuffers;
    }
    m_log.notice(QStringLiteral("AudioRecorder stopped; captured %1 PCM bytes").arg(bytes));
    Log::audio().notice(QStringLiteral("⏹ captured %1 PCM bytes (~%2s) dropped=%3 received=%4")
                            .arg(bytes)
                            .arg(LogMessage::format(AudioFormat::seconds(bytes), LogMessage::FloatFormat::oneDecimal))
                            .arg(dropped)
                            .arg(received));
}

void AudioRecorder::teardownSession()
{
    if (m_session) {
        if (m_session->isRunning())
            m_session->stop();
        m_session.reset();
    }
    // Every buffer delivered before the session stopped is converted before this returns.
    m_captureQueue.sync([this] {
        m_activeTake = 0;
        m_converter.reset();
        m_chunkHandler = nullptr;
    });
    m_isRecording = false;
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
    }
    if (m_chunkHandler)
        m_chunkHandler(pcm);
    return std::nullopt;
}

void AudioRecorder::emitLevel(const AudioSampleBuffer &buffer)
{
    const float level = AudioLevel::displayLevel(AudioLevel::channelZeroRms(buffer));
    postTo(this, [this, level] {
        if (onLevel)
            onLevel(level);
    });
}

} // namespace murvane
