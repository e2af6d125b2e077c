#pragma once
// A microphone that tests feed by hand: while a session runs, `push()` delivers a buffer
// through the handler of the most recently opened session, as the platform's capture thread would.

#include "Platform/AudioCaptureSource.h"

#include <QList>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace murvane::test {

class FakeAudioCaptureSource final : public AudioCaptureSource {
public:
    // What the source knows; `device(uid)` finds a device here, `defaultDevice()` returns `systemDefault`.
    QList<Device> devices;
    std::optional<Device> systemDefault;
    // Set to make the next open() fail, or the next session refuse to run.
    std::optional<OpenError> openError;
    bool sessionsFailToRun = false;

    std::optional<Device> device(const QString &uid) override;
    std::optional<Device> defaultDevice() override { return systemDefault; }
    Result<std::unique_ptr<Session>, OpenError> open(const Device &device, BufferHandler handler) override;

    void push(AudioSampleBuffer buffer);
    // The handler of the latest session, kept to deliver a buffer late on purpose.
    BufferHandler currentHandler() const;

    QList<Device> openedDevices() const;
    int runningSessions() const;
    int sessionsStopped() const;

    // While held (for up to 5 s at a time), a session waits in start() and stop(), as with a sound
    // server that is slow to answer, and keeps the thread that calls them busy.
    void holdSessions();
    void releaseSessions();
    int sessionsWaiting() const;

private:
    friend class FakeCaptureSession;
    void waitWhileHeld();

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    int m_waiting = 0;
    BufferHandler m_handler;
    QList<Device> m_opened;
    int m_running = 0;
    int m_stopped = 0;
};

} // namespace murvane::test
