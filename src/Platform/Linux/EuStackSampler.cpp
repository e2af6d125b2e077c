#include "Platform/Linux/EuStackSampler.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <system_error>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    pid_t child = -1;
    const int error = posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));

    // Where Yama restricts ptrace to ancestors, let the sampler attach to us (it is our child).
    // Errors are ignored: without Yama there is nothing to allow.
    const bool sampledSelf = pid == ::getpid();
    if (sampledSelf)
        ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);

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
