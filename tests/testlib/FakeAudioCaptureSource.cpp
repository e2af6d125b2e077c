/*
 * Implements the test microphone: open() records the device and keeps the handler, and each
 * session counts itself running in start() and out in stop(). Both of those first wait while
 * sessions are held. Hand-pushed buffers go straight to the handler and advance a clock of pushed
 * seconds, from which audioEnd() is reckoned. When a signal is set, starting a session launches a
 * thread that wakes at each piece boundary and calls deliverLive(), which builds the due pieces
 * from the signal. One mutex guards the shared fields, and a second keeps deliveries in order.
 */
#include "testlib/FakeAudioCaptureSource.h"

#include <algorithm>
#include <cmath>

namespace murvane::test {

namespace {

using namespace std::chrono;

constexpr int liveRate = 16000;
// The sound server sends capture in pieces of this many frames (50 ms).
constexpr qint64 livePiece = liveRate / 20;

} // namespace

class FakeCaptureSession final : public AudioCaptureSource::Session {
public:
    FakeCaptureSession(FakeAudioCaptureSource &source, bool failsToRun)
        : m_source(source), m_failsToRun(failsToRun)
    {
    }
    // A session dropped while running still leaves the running count and ends live capture.
    ~FakeCaptureSession() override { stop(); }

    void start() override
    {
        // The wait comes before the checks, so a held source delays even a session that will
        // refuse to run.
        m_source.waitWhileHeld();
        // A repeated start is ignored, so the running count rises once per session.
        if (m_failsToRun || m_running)
            return;
        m_running = true;
        bool live = false;
        {
            std::lock_guard lock(m_source.m_mutex);
            ++m_source.m_running;
            // These are reset at each start, so audioEnd() reckons only the audio pushed since the
            // current session began.
            m_source.m_pushedSeconds = 0;
            m_source.m_firstFrameAt.reset();
            // Whether capture is live is decided once, from the signal set at this moment.
            live = bool(m_source.m_signal);
        }
        if (live)
            m_source.startLive();
    }
    bool isRunning() const override { return m_running; }
    std::optional<QString> interruption() const override
    {
        std::lock_guard lock(m_source.m_mutex);
        return m_source.sessionInterruption;
    }
    void deliverCaptured() override
    {
        // Hands over any live pieces already due, off the thread's schedule; a pause still holds
        // them back.
        if (m_running)
            m_source.deliverLive(steady_clock::now(), false);
    }
    void stop() override
    {
        m_source.waitWhileHeld();
        if (!m_running)
            return;
        m_source.stopLive(true);
        m_running = false;
        std::lock_guard lock(m_source.m_mutex);
        --m_source.m_running;
        ++m_source.m_stopped;
    }

private:
    FakeAudioCaptureSource &m_source;
    const bool m_failsToRun;
    bool m_running = false;
};

FakeAudioCaptureSource::~FakeAudioCaptureSource()
{
    // Ends the live thread without a last delivery, since a std::thread destroyed while joinable
    // terminates the process.
    stopLive(false);
}

std::optional<AudioCaptureSource::Device> FakeAudioCaptureSource::device(const QString &uid)
{
    for (const Device &candidate : devices) {
        if (candidate.uid == uid)
            return candidate;
    }
    return std::nullopt;
}

Result<std::unique_ptr<AudioCaptureSource::Session>, AudioCaptureSource::OpenError>
FakeAudioCaptureSource::open(const Device &device, BufferHandler handler)
{
    std::lock_guard lock(m_mutex);
    // Every open is recorded, including ones that then fail.
    m_opened.append(device);
    if (openError)
        return Failure{*openError};
    // Each successful open replaces the handler, so pushes and live pieces go to the latest
    // session only.
    m_handler = std::move(handler);
    return std::unique_ptr<Session>(new FakeCaptureSession(*this, sessionsFailToRun));
}

void FakeAudioCaptureSource::push(AudioSampleBuffer buffer)
{
    BufferHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // With no session running, the buffer is dropped.
        if (m_running == 0)
            return;
        handler = m_handler;
        if (!buffer.readAt)
            buffer.readAt = steady_clock::now();
        const qsizetype frames = buffer.frameCount();
        if (frames > 0) {
            m_pushedSeconds += double(frames) / buffer.sampleRate;
            // The buffer's first frame is placed at its read time minus all audio pushed so far.
            // For example, 0.1 s buffers read at t and t+0.1 s both give t-0.1 s.
            const auto began = *buffer.readAt - duration_cast<steady_clock::duration>(duration<double>(m_pushedSeconds));
            // Keeping the earliest estimate means a buffer read late never moves the start later.
            m_firstFrameAt = m_firstFrameAt ? std::min(*m_firstFrameAt, began) : began;
        }
    }
    // The handler runs outside the lock, so it may call back into the source.
    if (handler)
        handler(std::move(buffer));
}

AudioCaptureSource::BufferHandler FakeAudioCaptureSource::currentHandler() const
{
    std::lock_guard lock(m_mutex);
    return m_handler;
}

std::optional<FakeAudioCaptureSource::TimePoint> FakeAudioCaptureSource::audioEnd() const
{
    std::lock_guard lock(m_mutex);
    if (!m_firstFrameAt)
        return std::nullopt;
    // The earliest first frame plus the total pushed; in the example above, t-0.1 s plus 0.2 s
    // gives t+0.1 s, the last read time.
    return *m_firstFrameAt + duration_cast<steady_clock::duration>(duration<double>(m_pushedSeconds));
}

QList<AudioCaptureSource::Device> FakeAudioCaptureSource::openedDevices() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

int FakeAudioCaptureSource::runningSessions() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int FakeAudioCaptureSource::sessionsStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

void FakeAudioCaptureSource::holdSessions()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeAudioCaptureSource::releaseSessions()
{
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

int FakeAudioCaptureSource::sessionsWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void FakeAudioCaptureSource::waitWhileHeld()
{
    std::unique_lock lock(m_mutex);
    // Counts callers inside the wait, which is what sessionsWaiting() reports.
    ++m_waiting;
    // Bounded, so that a caller that wrongly waits for the session fails a check instead of hanging.
    m_released.wait_for(lock, std::chrono::seconds(5), [this] { return !m_held; });
    --m_waiting;
}

// --- Live capture ---

void FakeAudioCaptureSource::captureLive(std::function<float(double)> signal)
{
    std::lock_guard lock(m_mutex);
    m_signal = std::move(signal);
}

void FakeAudioCaptureSource::pauseDelivery(milliseconds gap)
{
    {
        std::lock_guard lock(m_mutex);
        // The pause runs from now, and a later call replaces an earlier one.
        m_pausedUntil = steady_clock::now() + gap;
    }
    // Wakes the live thread so it recomputes its wake time against the pause.
    m_liveWake.notify_all();
}

std::optional<FakeAudioCaptureSource::TimePoint> FakeAudioCaptureSource::liveStartedAt() const
{
    std::lock_guard lock(m_mutex);
    return m_liveStartedAt;
}

void FakeAudioCaptureSource::startLive()
{
    {
        std::lock_guard lock(m_mutex);
        // Piece times are measured from this start, with no frames sent yet.
        m_liveStartedAt = steady_clock::now();
        m_liveFramesSent = 0;
        m_pausedUntil.reset();
        m_liveStopping = false;
    }
    // The thread holds m_mutex except while delivering.
    m_liveThread = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_liveStopping) {
            // The next piece is due once its last frame is captured; a pause holds every piece.
            const TimePoint nextPiece = *m_liveStartedAt
                + duration_cast<steady_clock::duration>(
                    duration<double>(double(m_liveFramesSent + livePiece) / liveRate));
            // For example, with 800 frames sent the next piece is due 0.1 s after the start;
            // during a pause the thread sleeps to the later of that and the pause end.
            const TimePoint wake = m_pausedUntil ? std::max(*m_pausedUntil, nextPiece) : nextPiece;
            m_liveWake.wait_until(lock, wake, [this] { return m_liveStopping; });
            if (m_liveStopping)
                break;
            // deliverLive takes m_mutex itself, and std::mutex is not recursive.
            lock.unlock();
            deliverLive(steady_clock::now(), false);
            lock.lock();
        }
    });
}

void FakeAudioCaptureSource::stopLive(bool deliverFirst)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_liveStartedAt)
            return;
        m_liveStopping = true;
    }
    m_liveWake.notify_all();
    // The thread is joined before the final delivery, so nothing is delivered after this call
    // returns.
    if (m_liveThread.joinable())
        m_liveThread.join();
    // The stream hands over what it has before it closes; a piece the server still holds back
    // is lost with it.
    if (deliverFirst)
        deliverLive(steady_clock::now(), false);
    std::lock_guard lock(m_mutex);
    // Clearing the start marks no live session, and deliverLive then returns at once.
    m_liveStartedAt.reset();
}

void FakeAudioCaptureSource::deliverLive(TimePoint now, bool evenIfPaused)
{
    // Serialises the live thread, deliverCaptured and stopLive so that pieces reach the handler in
    // frame order.
    std::lock_guard order(m_deliveryMutex);
    BufferHandler handler;
    qint64 first = 0;
    qint64 count = 0;
    TimePoint startedAt;
    {
        std::lock_guard lock(m_mutex);
        if (!m_liveStartedAt || !m_signal)
            return;
        if (m_pausedUntil && now < *m_pausedUntil && !evenIfPaused)
            return;
        // Once a pause is over it is cleared, and every piece captured during it goes out in this
        // one call.
        m_pausedUntil.reset();
        startedAt = *m_liveStartedAt;
        const auto captured = qint64(duration<double>(now - startedAt).count() * liveRate);
        first = m_liveFramesSent;
        // Only whole pieces are sent. For example, 0.13 s after the start 2080 frames are
        // captured, giving 1600 in whole pieces; with 800 already sent, the count is 800.
        count = (captured / livePiece) * livePiece - first;
        if (count <= 0)
            return;
        m_liveFramesSent += count;
        handler = m_handler;
    }
    // Each piece is built sample by sample from the signal at its frame's time, outside m_mutex.
    for (qint64 piece = first; piece < first + count; piece += livePiece) {
        AudioSampleBuffer buffer{double(liveRate), 1, AudioSampleBuffer::SampleType::float32, {}};
        buffer.data.resize(livePiece * qsizetype(sizeof(float)));
        auto *samples = reinterpret_cast<float *>(buffer.data.data());
        for (qint64 i = 0; i < livePiece; ++i)
            samples[i] = m_signal(double(piece + i) / liveRate);
        if (handler)
            handler(std::move(buffer));
    }
}

} // namespace murvane::test
