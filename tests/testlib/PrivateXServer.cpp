/*
 * Starts Xvfb with -displayfd so that it picks a free display number and reports it over a pipe.
 * The constructor reads that number and stores ":N" as the display name; an empty name means no
 * server, and m_error says why. kill() ends the server abruptly, while the destructor tries
 * terminate() first.
 */
#include "testlib/PrivateXServer.h"

#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace murvane::test {

PrivateXServer::PrivateXServer()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed");
        return;
    }
    // Xvfb picks a free display number itself and writes it to the descriptor it is given,
    // which the child must inherit.
    int fds[2];
    // O_CLOEXEC on both ends keeps other children from inheriting them; the next line clears the
    // flag on the write end so that Xvfb does inherit it.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe failed");
        return;
    }
    ::fcntl(fds[1], F_SETFD, 0);
    m_process.setProgram(xvfb);
    m_process.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("640x480x24")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start();
    ::close(fds[1]);

    QByteArray number;
    // This process's copy of the write end was closed right after start, so read() sees
    // end-of-file if Xvfb exits without writing.
    if (m_process.waitForStarted(5000)) {
        pollfd readable{fds[0], POLLIN, 0};
        // Reads until a newline arrives, at end-of-file, on an error or after 10 s without data;
        // for example "99\n" becomes ":99".
        while (!number.endsWith('\n') && ::poll(&readable, 1, 10000) > 0) {
            char buffer[16];
            const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            number.append(buffer, count);
        }
    }
    ::close(fds[0]);
    number = number.trimmed();
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    m_displayName = ':' + number;
}

void PrivateXServer::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

PrivateXServer::~PrivateXServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

} // namespace murvane::test
