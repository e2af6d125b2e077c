#include "Platform/Audio/QtAudioCaptureSource.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace murvane {

namespace {

std::optional<AudioSampleBuffer::SampleType> sampleTypeOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::Float:
        return AudioSampleBuffer::SampleType::float32;
    case QAudioFormat::Int16:
        return AudioSampleBuffer::SampleType::int16;
    case QAudioFormat::Int32:
        return AudioSampleBuffer::SampleType::int32;
    default:
        return std::nullopt;
    }
}

// Float mono at the device's own rate, as the recorder prefers; the sound server mixes the
// channels down. Devices that refuse it get 16-bit mono, then their own format.
std::optional<QAudioFormat> captureFormat(const QAudioDevice &device)
{
    const QAudioFormat preferred = device.preferredFormat();
    const int rate = preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000;
    for (const auto sampleFormat : {QAudioFormat::Float, QAudioFormat::Int16}) {
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(sampleFormat);
        if (device.isFormatSupported(format))
            return format;
    }
    if (preferred.isValid() && sampleTypeOf(preferred.sampleFormat()) && device.isFormatSupported(preferred))
        return preferred;
    return std::nullopt;
}

std::optional<QAudioDevice> inputWithId(const QString &uid)
{
    const QByteArray id = uid.toUtf8();
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        if (device.id() == id)
            return device;
    }
    return std::nullopt;
}

// Hands on whole frames only.
class FrameAssembler final {
public:
    FrameAssembler(const QAudioFormat &format, AudioCaptureSource::BufferHandler handler)
        : m_handler(std::move(handler))
    {
        m_template.sampleRate = format.sampleRate();
        m_template.channelCount = format.channelCount();
        m_template.sampleType = *sampleTypeOf(format.sampleFormat());
        m_bytesPerFrame = std::max(1, format.bytesPerFrame());
    }

    void append(const char *data, qsizetype length)
    {
        m_pending.append(data, length);
        const qsizetype whole = m_pending.size() - m_pending.size() % m_bytesPerFrame;
        if (whole > 0) {
            AudioSampleBuffer buffer = m_template;
            buffer.data = m_pending.left(whole);
            m_pending.remove(0, whole);
            m_handler(std::move(buffer));
        }
    }

private:
    const AudioCaptureSource::BufferHandler m_handler;
    AudioSampleBuffer m_template;
    qsizetype m_bytesPerFrame = 1;
    QByteArray m_pending;
};

// Runs its source on the thread that starts it, which must run an event loop for the source's
// timers and notifications. The source is read rather than left to push: the sound server's
// client library keeps receiving while this thread is busy, and what it holds is read at once
// when the recorder waits for a take's end, and before the stream is closed (closing drops it).
class QtAudioCaptureSession final : public AudioCaptureSource::Session {
public:
    QtAudioCaptureSession(const QAudioDevice &device, const QAudioFormat &format,
                          AudioCaptureSource::BufferHandler handler)
        : m_device(device)
        , m_format(format)
        , m_handler(std::move(handler))
    {
    }

    ~QtAudioCaptureSession() override { stop(); }

    void start() override
    {
        if (m_source)
            return;
        m_frames = std::make_unique<FrameAssembler>(m_format, m_handler);
        m_source = std::make_unique<QAudioSource>(m_device, m_format);
        QAudioSource *source = m_source.get();
        QObject::connect(source, &QAudioSource::stateChanged, source, [this, source](QAudio::State state) {
            m_running = state != QAudio::StoppedState && source->error() == QAudio::NoError;
        });
        m_input = source->start();
        m_running = m_input && source->state() != QAudio::StoppedState && source->error() == QAudio::NoError;
        if (m_input)
            QObject::connect(m_input, &QIODevice::readyRead, source, [this] { deliverCaptured(); });
    }

    bool isRunning() const override { return m_running; }

    void deliverCaptured() override
    {
        if (!m_input)
            return;
        char block[16384];
        for (;;) {
            const qint64 read = m_input->read(block, sizeof block);
            if (read <= 0)
                return;
            m_frames->append(block, qsizetype(read));
        }
    }

    void stop() override
    {
        if (m_source) {
            deliverCaptured();
            m_input = nullptr; // the source's own
            m_source->stop();
            m_source.reset();
        }
        m_frames.reset();
        m_running = false;
    }

private:
    const QAudioDevice m_device;
    const QAudioFormat m_format;
    const AudioCaptureSource::BufferHandler m_handler;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
    std::unique_ptr<FrameAssembler> m_frames;
    bool m_running = false;
};

} // namespace

std::optional<AudioCaptureSource::Device> QtAudioCaptureSource::device(const QString &uid)
{
    if (const auto found = inputWithId(uid))
        return Device{uid, found->description()};
    return std::nullopt;
}

std::optional<AudioCaptureSource::Device> QtAudioCaptureSource::defaultDevice()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return std::nullopt;
    return Device{QString::fromUtf8(device.id()), device.description()};
}

Result<std::unique_ptr<AudioCaptureSource::Session>, AudioCaptureSource::OpenError>
QtAudioCaptureSource::open(const Device &device, BufferHandler handler)
{
    const auto audioDevice = inputWithId(device.uid);
    if (!audioDevice)
        return Failure{OpenError{OpenError::Kind::inputFailed, QStringLiteral("QMediaDevices"), 1,
                                 QStringLiteral("The microphone is no longer connected. Plug it back in or "
                                                "choose another in Settings.")}};
    const auto format = captureFormat(*audioDevice);
    if (!format)
        return Failure{OpenError{OpenError::Kind::inputRejected, {}, 0, {}}};
    return std::unique_ptr<Session>(new QtAudioCaptureSession(*audioDevice, *format, std::move(handler)));
}

} // namespace murvane
