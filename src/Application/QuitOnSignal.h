#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (the session's logout, Ctrl+C) into a request to quit, which
// the app serves the ordinary way: the clipboard handed on, its files flushed and the
// single-instance socket removed. A thread of its own watches for the signals, so the request is
// seen even while the main thread is busy, and the request goes ahead of the work queued there
// (a window's frames). It bounds every quit, however it began. What the user would lose does not
// wait for a busy main thread: should it not have taken a signal's request by `Times::pickUp`, or
// not have begun handing the clipboard on by `Times::handOver`, this thread hands the bytes held
// ready to the keeper itself, and at `Times::backstop` it finishes an unfinished hand-over and
// waits for the queued file writes. The app then has until `Times::limit` to end on its own; one
// still running then is ended, and what was cut is logged.
// Whichever thread sees the quit first marks QuitGate::shared(), so no paste chord goes out after it.

#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>

namespace murvane {

// From the moment quitting began (the signal arrived, or QuitOnSignal::quitBegan()).
struct QuitSignalTimes {
    std::chrono::milliseconds pickUp{100};
    std::chrono::milliseconds handOver{400};
    std::chrono::milliseconds backstop{1700};
    std::chrono::milliseconds limit{3000};
};

class QuitOnSignal final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitOnSignal)

public:
    using Times = QuitSignalTimes;

    // One per process, made after the application object; gone once the app has ended.
    explicit QuitOnSignal(Times times = Times(), QObject *parent = nullptr);
    ~QuitOnSignal() override;

    // Called by the signal handler itself, with `context`, so the app counts as quitting from the
    // moment a signal arrives (a launch then is told so): async-signal-safe. Once, before a signal
    // can matter.
    using SignalMark = void (*)(void *context) noexcept;
    void raiseOnSignal(SignalMark mark, void *context);
    // Main thread: quitting began some other way (Ctrl+Q, the tray's Quit): the same bound.
    void quitBegan();

signals:
    // On this object's thread.
    void quitRequested();

protected:
    bool event(QEvent *event) override;

private:
    void watch();

    const Times m_times;
    std::thread m_watcher;
};

} // namespace murvane
