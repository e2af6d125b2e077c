#pragma once
// A microphone for tests. By hand: while a session runs, `push()` delivers a buffer through the
// handler of the most recently opened session, as the platform's capture thread would, read at the
// moment of the push unless it says otherwise. Live: a session captures a signal in real time from
// the moment it starts and hands it over as the sound server does, in 50 ms pieces, with the
// pauses the test scripts (pieces held back, then sent in one burst).

#include "Platform/AudioCaptureSource.h"

#include <QList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace murvane::test {

class FakeAudioCaptureSource final : public AudioCaptureSource {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // What the source knows; `device(uid)` finds a device here, `defaultDevice()` returns `systemDefault`.
    QList<Device> devices;
    std::optional<Device> systemDefault;
    // Set to make the next open() fail, or the next session refuse to run.
    std::optional<OpenError> openError;
    bool sessionsFailToRun = false;
    // What the sessions say when asked why capture was away (the sound server went away …).
    std::optional<QString> sessionInterruption;

    ~FakeAudioCaptureSource() override;

    std::optional<Device> device(const QString &uid) override;
    std::optional<Device> defaultDevice() override { return systemDefault; }
    Result<std::unique_ptr<Session>, OpenError> open(const Device &device, BufferHandler handler) override;

    void push(AudioSampleBuffer buffer);
    // The handler of the latest session, kept to deliver a buffer late on purpose.
    BufferHandler currentHandler() const;
    // When the last frame pushed in the current session was captured, by the same reckoning as
    // the recorder's (the audio's own clock); none before the first.
    std::optional<TimePoint> audioEnd() const;

    QList<Device> openedDevices() const;
    int runningSessions() const;
    int sessionsStopped() const;

    // While held (for up to 5 s at a time), a session waits in start() and stop(), as with a sound
    // server that is slow to answer, and keeps the thread that calls them busy.
    void holdSessions();
    void releaseSessions();
    int sessionsWaiting() const;

    // Live capture for the sessions that start from now on: 16 kHz mono float whose sample at `t`
    // seconds after the session started is `signal(t)`.
    void captureLive(std::function<float(double)> signal);
    // Holds back the live pieces captured from now on, then sends them in one burst after `gap`.
    void pauseDelivery(std::chrono::milliseconds gap);
    // When the running live session started capturing; none without one.
    std::optional<TimePoint> liveStartedAt() const;

private:
    friend class FakeCaptureSession;
    void waitWhileHeld();
    void startLive();
    void stopLive(bool deliverFirst);
    // Live: hands over the pieces captured up to `now` that are due.
    void deliverLive(TimePoint now, bool evenIfPaused);

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    int m_waiting = 0;
    BufferHandler m_handler;
    QList<Device> m_opened;
    int m_running = 0;
    int m_stopped = 0;
    // The pushed audio's clock, as the recorder reckons it.
    double m_pushedSeconds = 0;
    std::optional<TimePoint> m_firstFrameAt;

    // Live capture.
    std::function<float(double)> m_signal;
    std::optional<TimePoint> m_liveStartedAt;
    qint64 m_liveFramesSent = 0;
    std::optional<TimePoint> m_pausedUntil;
    std::condition_variable m_liveWake;
    bool m_liveStopping = false;
    std::thread m_liveThread;
    std::mutex m_deliveryMutex; // one delivery at a time, in order
};

} // namespace murvane::test
