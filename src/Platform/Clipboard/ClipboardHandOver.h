#pragma once
// The one way the clipboard this process owns goes on to a keeper ("xclip") as the app quits. The
// bytes to keep are held ready whenever the clipboard holds something of ours, so the hand-over
// needs nothing from the main thread: a quit whose main thread is held up (a window being drawn
// on a loaded machine) hands over from the thread that took the signal. Thread-safe.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace murvane {

class ClipboardHandOver final {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    static ClipboardHandOver &shared();

    // Main thread, right after the app took the clipboard: `bytes` of `type` are what a keeper
    // serves should the app quit while `ownerWindow` still holds CLIPBOARD. Also reads the
    // environment the keeper starts with.
    void prepare(const QString &type, const QByteArray &bytes, std::uint32_t ownerWindow);
    // Nothing of ours to keep (let go, or a password manager's secret).
    void forget();

    enum class Outcome {
        nothingToKeep, // nothing ready, or another program holds the clipboard now
        kept,          // the keeper holds it
        notTakenYet,   // started, but it had not taken the clipboard by the deadline
        failed,        // no keeper could be started (logged)
    };
    // Any thread: starts the keeper with the ready bytes unless it holds them already, and waits
    // until it has taken the clipboard (at most until `deadline`). The ready bytes stay, so a later
    // call after a failure can try again.
    Outcome handOver(Deadline deadline);
    // Starts the keeper without waiting for it (the main thread, which must keep serving the
    // clipboard meanwhile); false when nothing was started.
    bool startKeeper();

    // The app's own hand-over began, or ended (either way), on the main thread.
    void markStarted();
    void markFinished();
    bool hasStarted() const;
    bool hasFinished() const;

private:
    enum class Start { nothing, started, failed };
    Start startKeeperLocked();
    bool stillOurs() const;

    mutable std::mutex m_mutex;
    QString m_type;
    QByteArray m_bytes;
    std::uint32_t m_ownerWindow = 0;
    std::vector<std::string> m_environment;
    bool m_keeperStarted = false;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace murvane
