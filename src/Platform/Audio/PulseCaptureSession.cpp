/*
 * Records one source of the sound server as native-endian 32-bit float mono through the shared
 * PulseConnection, and keeps recording across server failures. The public session only forwards to
 * a private Stream. Stream registers as a user of the connection and holds it from start() to
 * stop(), so the connection keeps retrying while the capture runs. Stream opens a record stream
 * whenever a ready context exists, pulls every readable piece out in readAvailable(), and hands
 * each one on as an AudioSampleBuffer stamped with its read time. After a loss, the first piece
 * read once the stream is back is preceded by zeros covering the gap. Every Stream method takes
 * the connection's recursive lock, so the caller's thread and the loop thread never touch the
 * stream at once.
 */
#include "Platform/Audio/PulseCaptureSession.h"

#include "Platform/Audio/PulseConnection.h"
#include "Support/Log.h"

#include <pulse/error.h>
#include <pulse/timeval.h>

#include <mutex>

namespace murvane {

namespace {

using namespace std::chrono;

// The pieces the server sends, as Qt Multimedia asked for them.
constexpr pa_usec_t pieceUsec = 50 * PA_USEC_PER_MSEC;
// A stream that failed while the server still answers (its source removed) is asked for again.
constexpr int reopenMs = 250;

QString errorOf(pa_context *context)
{
    // Without a context the text is the one for a terminated connection, so callers always have
    // something to log.
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED));
}

} // namespace

// Under the connection's lock throughout: the session's thread and the connection's meet here.
class PulseCaptureSession::Stream final : private PulseConnection::User {
public:
    // Only fills in the sample spec; nothing reaches the server until start().
    Stream(std::shared_ptr<PulseConnection> connection, QByteArray sourceName, int sampleRate,
           AudioCaptureSource::BufferHandler handler)
        : m_connection(std::move(connection))
        , m_sourceName(std::move(sourceName))
        , m_handler(std::move(handler))
    {
        m_spec.format = PA_SAMPLE_FLOAT32NE;
        m_spec.rate = uint32_t(sampleRate);
        m_spec.channels = 1;
    }

    // Stopping here unregisters from the connection and releases the hold, so the loop thread no
    // longer calls into a freed object; stop() returns at once if it never started or has already
    // stopped.
    ~Stream() override { stop(); }

    void start()
    {
        std::lock_guard guard(*m_connection);
        // A second start() is ignored.
        if (m_started)
            return;
        m_started = true;
        // Registered so that connected() can open the stream once a ready context appears; hold()
        // keeps the connection retrying until stop() releases it.
        m_connection->addUser(this);
        m_connection->hold();
        if (pa_context *context = m_connection->readyContext())
            open(context);
        else
            Log::audio().notice(QStringLiteral("capture: waiting for the sound server (%1)").arg(m_connection->notReadyReason()));
    }

    bool isRunning() const
    {
        std::lock_guard guard(*m_connection);
        // Also true while no stream exists, between a loss and its reopen.
        return m_started && !m_stopped;
    }

    void deliverCaptured()
    {
        std::lock_guard guard(*m_connection);
        // Lets the caller take pieces the server has already queued without waiting for the read
        // callback.
        readAvailable();
    }

    void stop()
    {
        std::lock_guard guard(*m_connection);
        if (!m_started || m_stopped)
            return;
        m_stopped = true;
        // Queued pieces are handed on before the stream is closed.
        readAvailable();
        // A capture that never reached READY reports an interruption, unless a loss has already
        // named one.
        if (!m_everReady && !m_interruption)
            m_interruption = QStringLiteral("the sound server did not start the capture");
        close();
        // No timer may keep a pointer to this Stream after stop().
        m_reopen.reset();
        m_connection->removeUser(this);
        m_connection->release();
    }

    std::optional<QString> interruption() const
    {
        std::lock_guard guard(*m_connection);
        return m_interruption;
    }

private:
    void connected(pa_context *context) override
    {
        // Called for each ready connection; an existing stream or a stopped capture is left alone.
        if (!m_stream && !m_stopped)
            open(context);
    }

    void disconnected(const QString &why) override
    {
        // A pending reopen belongs to the old connection; lost() schedules none now because
        // readyContext() is already null, so the next connected() opens the stream instead.
        m_reopen.reset();
        lost(QStringLiteral("the sound server went away"), why);
    }

    void open(pa_context *context)
    {
        m_reopen.reset();
        m_stream = pa_stream_new(context, "microphone", &m_spec, nullptr);
        if (!m_stream) {
            // A refusal here never reaches onState, so lost() is called directly and, with the
            // server still ready, schedules another try after reopenMs.
            lost(QStringLiteral("the sound server refused the capture"), errorOf(context));
            return;
        }
        pa_stream_set_state_callback(m_stream, &Stream::onState, this);
        pa_stream_set_read_callback(m_stream, &Stream::onRead, this);
        // All fields but fragsize are left to the server (-1); fragsize asks for pieces of
        // pieceUsec, e.g. 50 ms at 48000 Hz is 2400 frames of 4 bytes, or 9600 bytes.
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_usec_to_bytes(pieceUsec, &m_spec));
        // Not moved elsewhere when the device goes: another source (a monitor) is not this microphone.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        // A failed connect leaves m_stream set; lost() reads its state and closes it.
        if (pa_stream_connect_record(m_stream, m_sourceName.constData(), &attributes, flags) < 0)
            lost(QStringLiteral("the sound server refused the capture"), errorOf(context));
    }

    void close()
    {
        if (!m_stream)
            return;
        // Callbacks are cleared first so that disconnecting cannot call back into lost() or
        // readAvailable(); only a stream still creating or ready is disconnected.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY || state == PA_STREAM_CREATING)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // The stream is gone: what it held is handed on, and a new one is asked for once it can be.
    void lost(const QString &what, const QString &why)
    {
        if (m_stopped)
            return;
        // Read before close() clears m_stream: a loss while recording is always logged and
        // recorded, but repeated failed reopens keep only the first message.
        const bool wasCapturing = m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
        readAvailable();
        close();
        if (wasCapturing || !m_interruption) {
            Log::audio().notice(QStringLiteral("capture: %1 (%2); what was recorded is kept").arg(what, why));
            m_interruption = what;
        }
        // The gap is measured from the last piece read and is kept across several failed reopens;
        // if nothing was read yet, it stays unset and no silence is added.
        m_awaySince = m_awaySince ? m_awaySince : m_lastReadAt;
        // A reopen is scheduled only while the server still answers; after a lost connection,
        // connected() opens the stream instead.
        if (m_connection->readyContext() && !m_reopen)
            m_reopen = m_connection->after(reopenMs, [this] {
                // Resetting the timer from inside its own work is allowed, because Timer::fire has
                // already freed the event and moved the work out.
                m_reopen.reset(); // this one has fired
                if (pa_context *context = m_connection->readyContext(); context && !m_stream && !m_stopped)
                    open(context);
            });
    }

    static void onState(pa_stream *stream, void *data)
    {
        auto *self = static_cast<Stream *>(data);
        // READY only marks that the server took the stream; FAILED or TERMINATED goes through
        // lost(), which may reopen it.
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            if (self->m_everReady)
                Log::audio().notice(QStringLiteral("capture: recording again"));
            self->m_everReady = true;
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            self->lost(QStringLiteral("the microphone's stream ended"), errorOf(pa_stream_get_context(stream)));
            break;
        default:
            break;
        }
    }

    // The byte count is ignored: readAvailable() asks the stream itself until nothing is readable.
    static void onRead(pa_stream *, size_t, void *data) { static_cast<Stream *>(data)->readAvailable(); }

    void readAvailable()
    {
        while (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY && pa_stream_readable_size(m_stream) > 0) {
            const void *data = nullptr;
            size_t length = 0;
            // A failed peek or an empty piece ends the loop without a drop.
            if (pa_stream_peek(m_stream, &data, &length) < 0 || length == 0)
                return;
            // A hole in the stream is silence of its length.
            hand(data ? QByteArray(static_cast<const char *>(data), qsizetype(length)) : QByteArray(qsizetype(length), '\0'));
            pa_stream_drop(m_stream);
        }
    }

    void hand(QByteArray data)
    {
        // Only whole frames are handed on: with one float channel a frame is 4 bytes, so 9602
        // bytes become 9600.
        data.truncate(data.size() - data.size() % qsizetype(pa_frame_size(&m_spec)));
        if (data.isEmpty())
            return;
        const steady_clock::time_point now = steady_clock::now();
        if (m_awaySince) {
            // The time the stream was away, as silence: the recorder's clock counts frames.
            const auto pieceLength = duration_cast<steady_clock::duration>(
                duration<double>(double(data.size() / qsizetype(pa_frame_size(&m_spec))) / m_spec.rate));
            const steady_clock::time_point resumedAt = now - pieceLength;
            const double away = duration<double>(resumedAt - *std::exchange(m_awaySince, std::nullopt)).count();
            // A gap no longer than the piece itself adds no silence.
            if (away > 0) {
                const auto frames = qsizetype(away * m_spec.rate);
                Log::audio().notice(QStringLiteral("capture: %1 s without the microphone").arg(away, 0, 'f', 1));
                deliver(QByteArray(frames * qsizetype(pa_frame_size(&m_spec)), '\0'), resumedAt);
            }
        }
        deliver(std::move(data), now);
        // Only pieces actually handed on move this time, so a gap is measured from real audio.
        m_lastReadAt = now;
    }

    void deliver(QByteArray data, steady_clock::time_point readAt)
    {
        AudioSampleBuffer buffer;
        buffer.sampleRate = m_spec.rate;
        buffer.channelCount = m_spec.channels;
        buffer.sampleType = AudioSampleBuffer::SampleType::float32;
        buffer.data = std::move(data);
        buffer.readAt = readAt;
        // Runs on whichever thread called in, the loop thread or the caller's, under the
        // connection's lock.
        m_handler(std::move(buffer));
    }

    const std::shared_ptr<PulseConnection> m_connection;
    const QByteArray m_sourceName;
    const AudioCaptureSource::BufferHandler m_handler;
    pa_sample_spec m_spec{};

    bool m_started = false;
    bool m_stopped = false;
    // Set at the first READY; stop() uses it to tell apart a capture that never began.
    bool m_everReady = false;
    pa_stream *m_stream = nullptr;
    std::unique_ptr<PulseConnection::Timer> m_reopen;
    std::optional<QString> m_interruption;
    std::optional<steady_clock::time_point> m_lastReadAt;
    std::optional<steady_clock::time_point> m_awaySince;
};

PulseCaptureSession::PulseCaptureSession(std::shared_ptr<PulseConnection> connection, QByteArray sourceName,
                                         int sampleRate, AudioCaptureSource::BufferHandler handler)
    : m_stream(std::make_unique<Stream>(std::move(connection), std::move(sourceName), sampleRate, std::move(handler)))
{
}

PulseCaptureSession::~PulseCaptureSession() = default;

void PulseCaptureSession::start()
{
    m_stream->start();
}

bool PulseCaptureSession::isRunning() const
{
    return m_stream->isRunning();
}

void PulseCaptureSession::deliverCaptured()
{
    m_stream->deliverCaptured();
}

void PulseCaptureSession::stop()
{
    // Blocks on the connection's lock while a callback on the loop thread is running.
    m_stream->stop();
}

std::optional<QString> PulseCaptureSession::interruption() const
{
    return m_stream->interruption();
}

} // namespace murvane
