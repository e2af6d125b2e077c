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

// Resident memory split by what backs it, from /proc/self/smaps_rollup (KiB; -1 when unread):
// anonymous pages (heap, stacks, driver buffers) only the process can give back; file-backed pages
// (code, fonts, mapped files) the kernel may drop and read again.
struct RssSplit {
    long total = -1;
    long anonymous = -1;
    long fileBacked() const { return total < 0 || anonymous < 0 ? -1 : total - anonymous; }
};

inline RssSplit rssSplit()
{
    RssSplit split;
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return split;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const auto value = [&line](int skip) { return line.mid(skip).trimmed().split(' ').value(0).toLong(); };
        if (line.startsWith("Rss:"))
            split.total = value(4);
        else if (line.startsWith("Anonymous:"))
            split.anonymous = value(10);
    }
    return split;
}

} // namespace murvane::bench
