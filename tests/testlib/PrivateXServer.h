#pragma once
// An Xvfb server of the test's own on a free display number, so tests that post keys through
// XTest never see (or disturb) keys posted by other tests in the shared desktop session.

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace murvane::test {

class PrivateXServer final {
public:
    PrivateXServer();
    ~PrivateXServer(); // stops the server it started, by its pid
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool isRunning() const { return !m_displayName.isEmpty(); }
    // ":N", for XOpenDisplay.
    QByteArray displayName() const { return m_displayName; }
    // Why the server is not running.
    QString error() const { return m_error; }
    // Kills the server at once (SIGKILL), as a crash does: its clients get no warning.
    void kill();

private:
    QProcess m_process;
    QByteArray m_displayName;
    QString m_error;
};

} // namespace murvane::test
