#pragma once
// Another process's threads as /proc sees them: context switches (each one a wake-up or a
// preemption) and CPU time, sampled twice to give rates over a window.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

namespace murvane::bench {

inline QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A numeric field of a /proc status file ("VmRSS:   51234 kB" → 51234); -1 when missing.
inline qint64 statusField(const QByteArray &status, const QByteArray &field)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(field) && line.size() > field.size() && line.at(field.size()) == ':')
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct ThreadSample {
    QString name;
    qint64 voluntary = 0;
    qint64 involuntary = 0;
    qint64 cpuTicks = 0; // utime + stime
};

// By thread id; empty when the process is gone.
inline QMap<qint64, ThreadSample> sampleThreads(qint64 pid)
{
    QMap<qint64, ThreadSample> threads;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &entry : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = taskDir + QLatin1Char('/') + entry;
        const QByteArray status = readProcFile(dir + QStringLiteral("/status"));
        const QByteArray stat = readProcFile(dir + QStringLiteral("/stat"));
        if (status.isEmpty() || stat.isEmpty())
            continue; // ended between the listing and the read
        ThreadSample sample;
        sample.name = QString::fromUtf8(readProcFile(dir + QStringLiteral("/comm")).trimmed());
        sample.voluntary = statusField(status, "voluntary_ctxt_switches");
        sample.involuntary = statusField(status, "nonvoluntary_ctxt_switches");
        // The name in field 2 may hold spaces; the fields after its closing parenthesis start at 3.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        sample.cpuTicks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
        threads.insert(entry.toLongLong(), sample);
    }
    return threads;
}

// Whose code a thread runs, judged by the name it carries.
inline QString threadOwner(qint64 tid, qint64 pid, const QString &name)
{
    if (tid == pid)
        return QStringLiteral("main: Qt loop + our timers");
    struct Rule {
        const char *prefix;
        const char *owner;
    };
    static const Rule rules[] = {
        {"murvane-network", "ours (HTTP thread)"},
        {"audio-capture", "ours (capture thread)"},
        {"murvane", "unnamed: a std::thread of ours or a library's"},
        {"llvmpipe", "Mesa (software GL)"},
        {"Thread (pooled)", "Qt thread pool (our tasks)"},
        {"QXcbEventQueue", "Qt (X11 reader)"},
        {"QDBusConnection", "Qt (D-Bus)"},
        {"QQmlThread", "Qt (QML)"},
        {"QSGRenderThread", "Qt (scene graph)"},
        {"QThread", "Qt (unnamed QThread)"},
        {"gmain", "GLib"},
        {"gdbus", "GLib (D-Bus)"},
        {"pool-", "GLib (thread pool)"},
        {"dconf", "GLib (dconf)"},
        {"threaded-ml", "PulseAudio"},
        {"pulse", "PulseAudio"},
        {"at-spi", "AT-SPI"},
    };
    for (const Rule &rule : rules) {
        if (name.startsWith(QLatin1String(rule.prefix)))
            return QString::fromLatin1(rule.owner);
    }
    if (name.contains(QLatin1String(":disk$")))
        return QStringLiteral("Mesa (shader cache)");
    return QStringLiteral("ours (a serial queue: its label's tail)");
}

// One thread's rates between two samples; a thread born in between counts from zero.
struct ThreadRates {
    double voluntary = 0;   // per second
    double involuntary = 0; // per second
    double cpuMs = 0;       // over the window
};

inline ThreadRates threadRates(const ThreadSample &before, const ThreadSample &after, double seconds, double ticksPerSecond)
{
    return {(after.voluntary - before.voluntary) / seconds, (after.involuntary - before.involuntary) / seconds,
            (after.cpuTicks - before.cpuTicks) * 1000 / ticksPerSecond};
}

} // namespace murvane::bench
