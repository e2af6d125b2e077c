// A process that claims the single-instance guard of a folder, for tests that race two of them.
// Usage: murvane_instance_claim <folder>
//   out: "ready", then after "go" on stdin its role: "primary", "secondary <holder pid>" or
//        "unguarded". A secondary then hands over "open" and says "sent" or "not-sent", and exits.
//        A primary says "received <line>" for each message and exits when stdin closes.
// Or: murvane_instance_claim --end-slowly <folder> <ms>
//   takes the lock (creating the folder), writes its pid, says "held", and then ends as a copy
//   past its last word does on a loaded machine: its main thread is gone (a zombie) while another
//   thread still holds the lock for <ms> before the process ends.

#include "Platform/Linux/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// No object with a destructor: the main thread leaves by pthread_exit.
int endSlowly(const char *folder, int ms)
{
    ::mkdir(folder, 0700);
    const int fd = ::open((std::string(folder) + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 4;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.data(), pid.size()) != ssize_t(pid.size()))
        return 5;
    std::printf("held\n");
    std::fflush(stdout);
    std::thread([ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::_exit(0);
    }).detach();
    ::pthread_exit(nullptr);
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::string(argv[1]) == "--end-slowly")
        return endSlowly(argv[2], std::atoi(argv[3]));
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    murvane::SingleInstance guard(QString::fromLocal8Bit(argv[1]));

    say("ready");
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin))
        return 3;

    switch (guard.claim()) {
    case murvane::SingleInstance::Role::unguarded:
        say("unguarded");
        return 0;
    case murvane::SingleInstance::Role::secondary:
        say("secondary " + QByteArray::number(guard.holderPid()));
        say(guard.send(murvane::InstanceMessage{}) ? "sent" : "not-sent");
        return 0;
    case murvane::SingleInstance::Role::primary:
        say("primary");
        break;
    }

    QObject::connect(&guard, &murvane::SingleInstance::messageReceived, [](const murvane::InstanceMessage &message) {
        say("received " + message.encode().trimmed());
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    // Never outlive a test that forgot us.
    QTimer::singleShot(std::chrono::seconds(30), &application, &QCoreApplication::quit);
    return application.exec();
}
