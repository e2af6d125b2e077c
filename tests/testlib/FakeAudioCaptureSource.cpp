#include "testlib/FakeAudioCaptureSource.h"

#include <chrono>

namespace murvane::test {

class FakeCaptureSession final : public AudioCaptureSource::Session {
public:
    FakeCaptureSession(FakeAudioCaptureSource &source, bool failsToRun)
        : m_source(source), m_failsToRun(failsToRun)
    {
    }
    ~FakeCaptureSession() override { stop(); }

    void start() override
    {
        m_source.waitWhileHeld();
        if (m_failsToRun || m_running)
            return;
        m_running = true;
        std::lock_guard lock(m_source.m_mutex);
        ++m_source.m_running;
    }
    bool isRunning() const override { return m_running; }
    void stop() override
    {
        m_source.waitWhileHeld();
        if (!m_running)
            return;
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
    m_opened.append(device);
    if (openError)
        return Failure{*openError};
    m_handler = std::move(handler);
    return std::unique_ptr<Session>(new FakeCaptureSession(*this, sessionsFailToRun));
}

void FakeAudioCaptureSource::push(AudioSampleBuffer buffer)
{
    BufferHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_running > 0)
            handler = m_handler;
    }
    if (handler)
        handler(std::move(buffer));
}

AudioCaptureSource::BufferHandler FakeAudioCaptureSource::currentHandler() const
{
    std::lock_guard lock(m_mutex);
    return m_handler;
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
    ++m_waiting;
    // Bounded, so that a caller that wrongly waits for the session fails a check instead of hanging.
    m_released.wait_for(lock, std::chrono::seconds(5), [this] { return !m_held; });
    --m_waiting;
}

} // namespace murvane::test
