#pragma once
// The benchmark process's resident memory, from /proc.

#include <QByteArray>
#include <QFile>

namespace murvane::bench {

// VmRSS in KiB; -1 when /proc cannot be read.
inline long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace murvane::bench
