#pragma once
// The benchmark process's resident memory, from /proc.

#include <QByteArray>
#include <QFile>

#include <vector>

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

// Resident memory split by what backs it, from /proc/self/status (KiB; -1 when unread): anonymous
// pages (heap, stacks, driver buffers) only the process can give back; shared memory (segments
// and memory files the process shares with the display server or its drivers); file-backed pages
// (code, fonts, mapped files) the kernel may drop and read again.
struct RssSplit {
    long total = -1;
    long anonymous = -1;
    long shared = -1;
    long fileBacked() const { return total < 0 || anonymous < 0 || shared < 0 ? -1 : total - anonymous - shared; }
};

inline RssSplit rssSplit()
{
    RssSplit split;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return split;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto value = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong(); };
        if (line.startsWith("VmRSS:"))
            split.total = value();
        else if (line.startsWith("RssAnon:"))
            split.anonymous = value();
        else if (line.startsWith("RssShmem:"))
            split.shared = value();
    }
    return split;
}

// The least-squares slope of `values` (KiB) over their index, in MiB per step.
inline double slopeMiB(const std::vector<long> &values)
{
    const double n = double(values.size());
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const double x = double(i);
        const double y = double(values[i]) / 1024.0;
        sumX += x;
        sumY += y;
        sumXY += x * y;
        sumXX += x * x;
    }
    return (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
}

} // namespace murvane::bench
