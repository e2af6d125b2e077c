/*
 * Loads short PCM WAV files into memory and plays them as cues on the shared PulseConnection.
 * load() reads the whole file, parses its RIFF chunks into a sample spec and samples, and wraps
 * them in a PulseCue registered as a connection user. Each playFromStart() ends any play under way
 * and opens a fresh playback stream; with no ready server, it holds the connection and waits at
 * most startWithinMs for one. A play is written through the write callback and then drained. It
 * ends in finish(), which also runs when the server fails, refuses the play, or does not take or
 * finish it in time.
 */
#include "Platform/Audio/PulseCueLoader.h"

#include "Platform/Audio/PulseConnection.h"
#include "Support/Log.h"

#include <pulse/error.h>
#include <pulse/timeval.h>
#include <pulse/stream.h>

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace murvane {

namespace {

// A cue heard later than this after its moment says nothing useful any more: it is skipped.
constexpr int startWithinMs = 400;
// Past its own length, how long the server has to play it through.
constexpr int finishMarginMs = 2000;

// Spec and samples as the file stores them, little-endian, handed to the server unchanged.
struct WavSound {
    pa_sample_spec spec{};
    QByteArray samples;
};

// Tag 3 is accepted only at 32 bits, as float; tag 1 maps 8 bits to unsigned and 16, 24 or 32 bits
// to signed integers; any other pair is rejected.
std::optional<pa_sample_format_t> sampleFormat(quint16 tag, quint16 bits)
{
    if (tag == 3 && bits == 32)
        return PA_SAMPLE_FLOAT32LE;
    if (tag != 1)
        return std::nullopt;
    switch (bits) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return std::nullopt;
    }
}

// Walks the RIFF chunks: a "fmt " chunk of integer or float PCM and a "data" chunk.
std::optional<WavSound> readPcmWav(const QByteArray &file)
{
    // The first 12 bytes are the RIFF header; the chunk walk starts after them.
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<pa_sample_spec> spec;
    QByteArray samples;
    qsizetype at = 12;
    // Each chunk is an id, a 32-bit little-endian size, then its body; a chunk header cut short by
    // the file's end ends the walk.
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        // Only the first 16 bytes of the fmt body are read: the tag at 0, channels at 2, rate at 4
        // and bits per sample at 14.
        if (id == "fmt " && size >= 16 && body + 16 <= file.size()) {
            quint16 tag = qFromLittleEndian<quint16>(file.constData() + body);
            const quint16 channels = qFromLittleEndian<quint16>(file.constData() + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(file.constData() + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(file.constData() + body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format at the start of its sub-format.
            if (tag == 0xFFFE && size >= 40 && body + 26 <= file.size())
                tag = qFromLittleEndian<quint16>(file.constData() + body + 24);
            // A later fmt chunk replaces an earlier one, and an unusable one clears the spec.
            spec.reset();
            if (const auto format = sampleFormat(tag, bits)) {
                // Clamping only makes the count fit the byte; counts above PA_CHANNELS_MAX are
                // still refused on the next line.
                pa_sample_spec candidate{*format, rate, quint8(std::min<quint16>(channels, 255))};
                if (channels > 0 && channels <= PA_CHANNELS_MAX && pa_sample_spec_valid(&candidate))
                    spec = candidate;
            }
        } else if (id == "data") {
            // A size past the file's end is cut to what is there; a later data chunk replaces an
            // earlier one.
            samples = file.mid(body, std::min<qsizetype>(size, file.size() - body));
        }
        // Bodies are padded to an even length; e.g. a chunk at 12 with size 17 ends at 37, and the
        // pad byte moves the next one to 38.
        at = body + qsizetype(size) + (size & 1);
    }
    if (!spec)
        return std::nullopt;
    // A partial last frame is dropped; e.g. 16-bit stereo has 4-byte frames, so 1003 bytes become
    // 1000. A file with no data chunk, or no whole frame, is refused.
    samples.truncate(samples.size() - samples.size() % qsizetype(pa_frame_size(&*spec)));
    if (samples.isEmpty())
        return std::nullopt;
    return WavSound{*spec, samples};
}

// One cue. Each play is a stream of its own, written whole and drained; the next play, or the
// cue's end, ends the stream before it.
class PulseCue final : public SoundCue, private PulseConnection::User {
public:
    // m_lengthMs is rounded down; e.g. 88200 bytes of 16-bit stereo at 44100 Hz is 500 ms.
    PulseCue(std::shared_ptr<PulseConnection> connection, QString name, WavSound sound)
        : m_connection(std::move(connection))
        , m_name(std::move(name))
        , m_sound(std::move(sound))
        , m_lengthMs(int(pa_bytes_to_usec(m_sound.samples.size(), &m_sound.spec) / PA_USEC_PER_MSEC))
    {
        std::lock_guard guard(*m_connection);
        m_connection->addUser(this);
    }

    ~PulseCue() override
    {
        // Unregisters first so the loop thread stops calling in, then ends any stream and any
        // wait, releasing a hold it kept.
        std::lock_guard guard(*m_connection);
        m_connection->removeUser(this);
        endStream();
        stopWaiting();
    }

    void playFromStart() override
    {
        std::lock_guard guard(*m_connection);
        // A play still under way is logged as skipped before the new one starts.
        if (m_stream)
            finish(QStringLiteral("played again from the start"));
        stopWaiting();
        if (pa_context *context = m_connection->readyContext()) {
            startStream(context);
            return;
        }
        // A server coming back may take it in time.
        m_waiting = true;
        // The hold makes the connection connect now or retry; stopWaiting() gives it back however
        // the wait ends.
        m_connection->hold();
        // If no ready connection arrives within startWithinMs, the play is skipped and finish()
        // releases the hold.
        m_timer = m_connection->after(startWithinMs, [this] {
            finish(QStringLiteral("no sound server (%1)").arg(m_connection->notReadyReason()));
        });
    }

private:
    void connected(pa_context *context) override
    {
        // Only a waiting cue starts a stream on a new connection.
        if (m_waiting) {
            stopWaiting();
            startStream(context);
        }
    }

    void disconnected(const QString &why) override
    {
        // A cue that is only waiting keeps waiting, for the next connection or for its timer.
        if (m_stream)
            finish(QStringLiteral("the sound server went away (%1)").arg(why));
    }

    void stopWaiting()
    {
        // Runs only while a wait is under way, so each hold() from playFromStart() gets exactly
        // one release().
        if (std::exchange(m_waiting, false)) {
            m_connection->release();
            m_timer.reset();
        }
    }

    void startStream(pa_context *context)
    {
        // Each play gets its own stream, named after the cue and in the file's own sample spec.
        m_stream = pa_stream_new(context, ("cue " + m_name).toUtf8().constData(), &m_sound.spec, nullptr);
        if (!m_stream) {
            finish(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
            return;
        }
        // Reset per play so that a replay writes from the first byte.
        m_written = 0;
        m_started = false;
        pa_stream_set_state_callback(m_stream, &PulseCue::onState, this);
        pa_stream_set_write_callback(m_stream, &PulseCue::onWrite, this);
        // No device or buffer attributes are given, so the server's default output and buffering
        // apply.
        if (pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            finish(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
            return;
        }
        // A stopped server takes the stream only when it runs again: too late for a cue.
        m_timer = m_connection->after(startWithinMs, [this] {
            // One timer in two stages: the stream must reach READY within startWithinMs, then has
            // its length plus finishMarginMs to play through; e.g. a 500 ms cue gets 2.5 s more.
            if (!m_started)
                finish(QStringLiteral("the sound server did not take it in time"));
            else
                m_timer = m_connection->after(m_lengthMs + finishMarginMs, [this] {
                    finish(QStringLiteral("the sound server did not play it through in time"));
                });
        });
    }

    static void onState(pa_stream *stream, void *data)
    {
        auto *self = static_cast<PulseCue *>(data);
        // READY only marks the play as taken; a failure or termination ends the play, and finish()
        // clears the callbacks for this stream.
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            self->m_started = true;
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            self->finish(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
            break;
        default:
            break;
        }
    }

    static void onWrite(pa_stream *stream, size_t length, void *data)
    {
        auto *self = static_cast<PulseCue *>(data);
        // The rest of the samples is written from m_written on, in pieces no larger than the
        // server asked for.
        const qsizetype left = self->m_sound.samples.size() - self->m_written;
        const qsizetype piece = std::min<qsizetype>(left, qsizetype(length));
        if (piece > 0) {
            if (pa_stream_write(stream, self->m_sound.samples.constData() + self->m_written, size_t(piece), nullptr, 0,
                                PA_SEEK_RELATIVE)
                < 0) {
                self->finish(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
                return;
            }
            self->m_written += piece;
        }
        // Once everything is written, writing stops and a single drain is requested; its operation
        // is kept so that endStream() can cancel it.
        if (self->m_written == self->m_sound.samples.size() && !self->m_drain) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            self->m_drain = pa_stream_drain(stream, &PulseCue::onDrained, self);
        }
    }

    static void onDrained(pa_stream *stream, int success, void *data)
    {
        auto *self = static_cast<PulseCue *>(data);
        // A drain answer for a stream other than the current one is ignored.
        if (stream != self->m_stream)
            return;
        if (success)
            self->finish();
        else
            self->finish(QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
    }

    // Ends the play under way: played through, or skipped for `why`.
    void finish(const std::optional<QString> &why = std::nullopt)
    {
        if (why)
            Log::audio().notice(QStringLiteral("the %1 cue was skipped: %2").arg(m_name, *why));
        else
            Log::audio().notice(QStringLiteral("the %1 cue played").arg(m_name));
        // Called from callbacks and timers alike; ending the stream also resets the timer whose
        // work may be running this call, which Timer::fire allows.
        endStream();
        stopWaiting();
    }

    void endStream()
    {
        m_timer.reset();
        // The drain is cancelled before the stream is released, so onDrained no longer arrives for
        // it.
        if (m_drain) {
            pa_operation_cancel(m_drain);
            pa_operation_unref(m_drain);
            m_drain = nullptr;
        }
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        // Only a stream still creating or ready is disconnected; a failed or terminated one is
        // only released.
        if (pa_stream_get_state(m_stream) == PA_STREAM_READY || pa_stream_get_state(m_stream) == PA_STREAM_CREATING)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    const std::shared_ptr<PulseConnection> m_connection;
    const QString m_name;
    const WavSound m_sound;
    const int m_lengthMs;

    // Under the connection's lock.
    pa_stream *m_stream = nullptr;
    pa_operation *m_drain = nullptr;
    // Bytes of the samples already given to the server during this play.
    qsizetype m_written = 0;
    bool m_started = false;
    bool m_waiting = false; // for a connection, holding it
    std::unique_ptr<PulseConnection::Timer> m_timer;
};

} // namespace

// With no connection given, the process's shared one is used.
PulseCueLoader::PulseCueLoader(std::shared_ptr<PulseConnection> connection)
    : m_connection(connection ? std::move(connection) : PulseConnection::shared())
{
}

Result<std::unique_ptr<SoundCue>, QString> PulseCueLoader::load(const QString &filePath)
{
    QFile file(filePath);
    // The whole file is read into memory; a file that cannot be opened or is not usable PCM WAV,
    // or a system with no default output, yields a failure text instead of a cue.
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    std::optional<WavSound> sound = readPcmWav(file.readAll());
    if (!sound)
        return Failure{QStringLiteral("not a PCM WAV file")};
    // The check goes through Qt Multimedia, while playback itself goes to the server's default
    // output.
    if (QMediaDevices::defaultAudioOutput().isNull())
        return Failure{QStringLiteral("no audio output device")};
    // The cue is named by the file's complete base name, e.g. "done" for done.wav, and that name
    // appears in its log lines and stream name.
    return std::unique_ptr<SoundCue>(new PulseCue(m_connection, QFileInfo(filePath).completeBaseName(), std::move(*sound)));
}

} // namespace murvane
