#include "Platform/Linux/EuStackSampler.h"

#include "Support/UserEnvironment.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace murvane {

EuStackSampler::EuStackSampler(QString executable)
    : m_executable(std::move(executable))
{
}

std::optional<QString> EuStackSampler::launch(qint64 pid, int seconds, int outputFd)
{
    Q_UNUSED(seconds);
    const QByteArray program = QFile::encodeName(m_executable);
    const QByteArray pidText = QByteArray::number(pid);
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("-p"),
                          const_cast<char *>(pidText.constData()), nullptr};
    // The user's environment, built before the fork (the child may only exec).
    QByteArrayList variables;
    for (const QString &variable : UserEnvironment::forChildren().toStringList())
        variables.append(variable.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // `go`: the child waits on it until the ptrace grant below is in place. `failed`: the child
    // reports a failed exec through it; a successful exec closes it.
    int go[2];
    int failed[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (::pipe2(failed, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(go[0]);
        ::close(go[1]);
        return QString::fromLocal8Bit(std::strerror(error));
    }
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        char byte = 0;
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(outputFd, STDERR_FILENO);
        ::execve(program.constData(), argv, envp.data());
        const int error = errno;
        (void)::write(failed[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(go[0]);
    ::close(failed[1]);
    if (devNull >= 0)
        ::close(devNull);
    if (child < 0) {
        ::close(go[1]);
        ::close(failed[0]);
        return QString::fromLocal8Bit(std::strerror(forkError));
    }

    // Where Yama restricts ptrace to ancestors, let the sampler attach to us (it is our child),
    // before it can try. Errors are ignored: without Yama there is nothing to allow.
    const bool sampledSelf = pid == ::getpid();
    if (sampledSelf)
        ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    (void)::write(go[1], "", 1);
    ::close(go[1]);

    int execError = 0;
    ssize_t got = 0;
    while ((got = ::read(failed[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(failed[0]);
    if (got == ssize_t(sizeof execError)) {
        // It exits at once: reap it here.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (sampledSelf)
            ::prctl(PR_SET_PTRACER, 0UL, 0, 0, 0);
        return QString::fromLocal8Bit(std::strerror(execError));
    }

    // Not waited for here; the reaper only keeps the finished child from lingering as a zombie.
    try {
        std::thread([child, sampledSelf] {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            if (sampledSelf)
                ::prctl(PR_SET_PTRACER, 0UL, 0, 0, 0);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: the sample still gets written; only the exit status goes unreaped.
    }
    return std::nullopt;
}

} // namespace murvane
