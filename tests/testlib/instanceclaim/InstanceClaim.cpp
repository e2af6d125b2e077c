// A process that claims the single-instance guard of a folder, for tests that race two of them.
// Usage: murvane_instance_claim <folder>
//   out: "ready", then after "go" on stdin its role: "primary", "secondary <holder pid>" or
//        "unguarded". A secondary then hands over "open" and says "sent" or "not-sent", and exits.
//        A primary says "received <line>" for each message and exits when stdin closes.

#include "Platform/Linux/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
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
