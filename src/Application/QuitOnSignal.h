#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (the session's logout, Ctrl+C) into a request to quit, which
// the app serves the ordinary way: the clipboard handed on, its files flushed and the
// single-instance socket removed. A thread of its own watches for the signals, so the request is
// seen even while the main thread is busy; should the app still run `backstop` after the signal
// (the main thread held up where nothing of ours can cut it short), that thread ends the process.

#include <QObject>

#include <chrono>
#include <thread>

namespace murvane {

class QuitOnSignal final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitOnSignal)

public:
    static constexpr std::chrono::milliseconds defaultBackstop{1700};

    // One per process, made after the application object; gone once the app has ended.
    explicit QuitOnSignal(std::chrono::milliseconds backstop = defaultBackstop, QObject *parent = nullptr);
    ~QuitOnSignal() override;

signals:
    // On this object's thread.
    void quitRequested();

private:
    void watch();

    const std::chrono::milliseconds m_backstop;
    std::thread m_watcher;
};

} // namespace murvane
