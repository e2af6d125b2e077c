#pragma once
// A session bus of the test's own with a gnome-keyring daemon on it that the test starts, ends
// (as a crash or an upgrade does) and starts again, locked or unlocked: the keyring's files are
// in the test's folder, and nothing else on the bus starts a keyring (only its prompter, on the
// test's display). The test points its own process at the bus (use()) before anything in it
// connects to a session bus. Stops what it started, by their pids.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace murvane::test {

class PrivateKeyring final {
public:
    // The login keyring's password, for the prompt.
    static constexpr char password[] = "murvane-private";

    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // The bus and a first daemon, unlocked (which makes the login keyring); false with error().
    bool start();
    QString error() const { return m_error; }
    QString address() const { return m_address; }
    // Makes the bus this process's session bus.
    void use() const;

    // A daemon again once the last one has ended: with its login keyring unlocked, or locked as at
    // an auto-login; true once it owns the service's name.
    bool startDaemon(bool unlocked);
    // Ends the daemon with `signal` (SIGKILL: a crash) and waits until its name is free.
    bool endDaemon(int signal);
    qint64 daemonPid() const { return m_daemon.processId(); }

private:
    bool nameOwned(bool owned, int timeoutMs);

    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

} // namespace murvane::test
