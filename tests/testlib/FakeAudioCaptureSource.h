#pragma once
// A microphone that tests feed by hand: while a session runs, `push()` delivers a buffer
// through the handler of the most recently opened session, as the platform's capture thread would.

#include "Platform/AudioCaptureSource.h"

#include <QList>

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

private:
    friend class FakeCaptureSession;
    mutable std::mutex m_mutex;
    BufferHandler m_handler;
    QList<Device> m_opened;
    int m_running = 0;
    int m_stopped = 0;
};

} // namespace murvane::test
