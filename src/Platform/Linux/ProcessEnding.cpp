#include "Platform/Linux/ProcessEnding.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <signal.h>

namespace murvane::ProcessEnding {

namespace {

// The kernel's task flag for a thread in its exit (include/linux/sched.h).
constexpr quint64 exitingFlag = 0x4;
constexpr quint64 killBit = quint64(1) << (SIGKILL - 1);

// A "Name:\thex" line of /proc/<pid>/status as a number; 0 when missing.
quint64 statusMask(QByteArrayView status, QByteArrayView name)
{
    for (const QByteArray &line : status.toByteArray().split('\n')) {
        if (line.startsWith(name.toByteArray() + ':'))
            return line.mid(name.size() + 1).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

QByteArray readProcFile(qint64 pid, const char *name, bool *gone)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        *gone = !file.exists();
        return {};
    }
    return file.readAll();
}

} // namespace

bool isEnding(QByteArrayView stat, QByteArrayView status)
{
    // "pid (comm) state ppid pgrp session tty tpgid flags …"; the name may hold blanks and ')'.
    const qsizetype nameEnd = stat.toByteArray().lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    const QByteArrayList fields = stat.sliced(nameEnd + 1).toByteArray().simplified().split(' ');
    if (fields.size() < 7 || fields[0].size() != 1)
        return false;
    const char state = fields[0][0];
    if (state == 'Z' || state == 'X' || state == 'x')
        return true;
    bool ok = false;
    const quint64 flags = fields[6].toULongLong(&ok);
    if (ok && (flags & exitingFlag))
        return true;
    // Killed (by another of its threads calling _exit, or by SIGKILL) and not yet run to its exit.
    return ((statusMask(status, "SigPnd") | statusMask(status, "ShdPnd")) & killBit) != 0;
}

bool isEnding(qint64 pid)
{
    if (pid <= 0)
        return false;
    bool gone = false;
    const QByteArray stat = readProcFile(pid, "stat", &gone);
    if (gone)
        return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    const QByteArray status = readProcFile(pid, "status", &gone);
    return isEnding(stat, status);
}

} // namespace murvane::ProcessEnding
