/*
 * Looks up capture devices through Qt Multimedia, picks a capture format the device accepts, and
 * opens a PulseCaptureSession over the sound server connection. Both device() and open() find the
 * uid by scanning QMediaDevices::audioInputs afresh. A device unplugged between the two calls
 * therefore makes open() fail with inputFailed. The format is float mono, then 16-bit mono, at the
 * preferred rate (48000 when none is reported), then the device's own preferred format. Only the
 * chosen rate reaches the session.
 */
#include "Platform/Audio/QtAudioCaptureSource.h"

#include "Platform/Audio/PulseCaptureSession.h"
#include "Platform/Audio/PulseConnection.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace murvane {

namespace {

// Maps Qt sample formats onto buffer sample types; any other format gives none, so captureFormat
// refuses a preferred format the buffers could not describe.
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
    // A device reporting rate 0 gets 48000; e.g. a preferred 44100 Hz stereo device is tried as
    // Float/44100/1 channel, then Int16/44100/1.
    const int rate = preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000;
    for (const auto sampleFormat : {QAudioFormat::Float, QAudioFormat::Int16}) {
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(sampleFormat);
        if (device.isFormatSupported(format))
            return format;
    }
    // This fallback keeps the device's own channel count and rate, and is taken only when its
    // sample type maps and the device accepts it.
    if (preferred.isValid() && sampleTypeOf(preferred.sampleFormat()) && device.isFormatSupported(preferred))
        return preferred;
    return std::nullopt;
}

std::optional<QAudioDevice> inputWithId(const QString &uid)
{
    // QAudioDevice::id is bytes; the uid is its UTF-8 form, the same way defaultDevice builds it,
    // so the two compare equal.
    const QByteArray id = uid.toUtf8();
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        if (device.id() == id)
            return device;
    }
    return std::nullopt;
}

} // namespace

QtAudioCaptureSource::QtAudioCaptureSource(std::shared_ptr<PulseConnection> connection)
    : m_connection(connection ? std::move(connection) : PulseConnection::shared())
{
}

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
    // Looked up again rather than trusting the Device passed in, since the device may have gone
    // since it was listed.
    const auto audioDevice = inputWithId(device.uid);
    if (!audioDevice)
        return Failure{OpenError{OpenError::Kind::inputFailed, QStringLiteral("QMediaDevices"), 1,
                                 QStringLiteral("The microphone is no longer connected. Plug it back in or "
                                                "choose another in Settings.")}};
    const auto format = captureFormat(*audioDevice);
    // inputRejected carries no domain, code or description.
    if (!format)
        return Failure{OpenError{OpenError::Kind::inputRejected, {}, 0, {}}};
    // Float mono at the rate chosen: the sound server converts.
    return std::unique_ptr<Session>(
        new PulseCaptureSession(m_connection, audioDevice->id(), format->sampleRate(), std::move(handler)));
}

} // namespace murvane
