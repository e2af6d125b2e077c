#pragma once
// Another process's memory mappings from /proc/PID/smaps, each with its anonymous pages, and what
// changed between two readings: growth outside malloc shows where it is (the heap, a thread's
// malloc arena, a stack, a driver's buffer).

#include <QByteArray>
#include <QFile>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace murvane::bench {

struct Mapping {
    QByteArray description; // size, permissions and what backs it
    long anonymousKiB = 0;
};

// The process's mappings by start address, each with its anonymous pages.
inline QMap<QByteArray, Mapping> mappings(qint64 pid)
{
    QMap<QByteArray, Mapping> result;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return result;
    QByteArray start;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QList<QByteArray> range = fields[0].split('-');
            start = range.value(0);
            const qulonglong size = (range.value(1).toULongLong(nullptr, 16) - start.toULongLong(nullptr, 16)) / 1024;
            result[start].description = QByteArray::number(size) + " KiB " + fields[1] + ' ' + fields.mid(5).join(' ');
        } else if (line.startsWith("Anonymous:") && !start.isEmpty()) {
            result[start].anonymousKiB = fields.value(1).toLong();
        }
    }
    return result;
}

// `between` names the two readings in the heading.
inline void printMappingChanges(const QMap<QByteArray, Mapping> &before, const QMap<QByteArray, Mapping> &after,
                                const char *between)
{
    struct Change {
        QByteArray start;
        QByteArray description;
        long delta;
    };
    std::vector<Change> changes;
    long total = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const long delta = it->anonymousKiB - before.value(it.key()).anonymousKiB;
        if (delta != 0)
            changes.push_back({it.key(), (before.contains(it.key()) ? "" : "new ") + it->description, delta});
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()) && it->anonymousKiB != 0)
            changes.push_back({it.key(), "gone " + it->description, -it->anonymousKiB});
    }
    std::sort(changes.begin(), changes.end(), [](const Change &a, const Change &b) { return a.delta > b.delta; });
    std::printf("anonymous memory by mapping, %s:\n", between);
    for (const Change &change : changes) {
        total += change.delta;
        std::printf("  %+7ld KiB  %s  %s\n", change.delta, change.start.constData(), change.description.constData());
    }
    std::printf("  %+7ld KiB  in all\n", total);
}

} // namespace murvane::bench
