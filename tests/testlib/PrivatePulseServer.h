#pragma once
// A PulseAudio-compatible sound server of the test's own, in a private runtime folder, with a
// virtual microphone: whatever is played on the null sink "mic_sink" is heard on the default source
// "virtmic". It is of the kind the machine has: PulseAudio, or else PipeWire's (pipewire,
// its session manager and pipewire-pulse); the daemons keep their state in that folder, never in
// the user's own. Start it before anything in the process touches Qt Multimedia, which connects once.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace murvane::test {

class PrivatePulseServer final {
public:
    PrivatePulseServer() = default;
    ~PrivatePulseServer(); // stops the daemon (by its own pid) if it runs
    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    static inline const QString sinkName = QStringLiteral("mic_sink");
    static inline const QString microphoneName = QStringLiteral("virtmic");

    // Points XDG_RUNTIME_DIR and PULSE_SERVER of this process at the new server. The error says
    // why it could not start (missing tools, daemon refused); then nothing is left running.
    std::optional<QString> start();

    // Sends a signal to the daemon that serves the clients (SIGSTOP, SIGCONT, SIGKILL …).
    bool signal(int signalNumber) const;
    // Starts the server anew at the same address, with the same virtual microphone, once the old
    // one has ended (it is stopped first if it still runs); the error says why it did not come up.
    std::optional<QString> restart();

    // Runs pactl against the daemon; its standard output, or none when it fails.
    std::optional<QString> pactl(const QStringList &arguments) const;
    // Plays a sound file into the virtual microphone and waits until it has been played.
    bool playIntoMicrophone(const QString &wavPath) const;

private:
    // The daemons, then the virtual microphone.
    std::optional<QString> launch(const QList<QStringList> &commands);
    // Starts the daemons of one kind in order; the error says which one did not start.
    std::optional<QString> startDaemons(const QList<QStringList> &commands);
    void stop();

    QTemporaryDir m_runtimeDir;
    QList<QStringList> m_commands;
    // Stopped in the reverse order.
    std::vector<std::unique_ptr<QProcess>> m_daemons;
};

} // namespace murvane::test
