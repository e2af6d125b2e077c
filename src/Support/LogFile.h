#pragma once
// The plain-text log file a user can hand over: one line per message, appended in order by a
// serial queue so lines from different threads never interleave.

#include "Support/SerialQueue.h"

#include <QString>

#include <chrono>

namespace murvane {

class LogFileWriter final {
public:
    explicit LogFileWriter(QString path);
    ~LogFileWriter(); // writes what is queued, then closes the file
    LogFileWriter(const LogFileWriter &) = delete;
    LogFileWriter &operator=(const LogFileWriter &) = delete;

    const QString &path() const { return m_path; }

    // Time-stamps and builds the line on the calling thread; the write happens on the queue.
    void append(const QString &category, const QString &message);
    // Returns once every line appended before the call has been written (or dropped), or after
    // `bound` (a log on a home that no longer answers); false then.
    bool waitForWrites(std::chrono::milliseconds bound = std::chrono::milliseconds::max());

private:
    void write(const QString &line);
    bool openOnce();

    const QString m_path;
    SerialQueue m_queue;
    // Touched only on the queue.
    int m_fd = -1;
    bool m_openAttempted = false;
};

// The process's one log file, which every logger on every thread writes to: like the system-log
// sink, it is part of the log itself, so it stays process-wide rather than injected.
namespace LogFile {

// $XDG_STATE_HOME/Murvane/Murvane.log, fixed when the shared writer is first used.
QString path();
void append(const QString &category, const QString &message);
LogFileWriter &shared();

} // namespace LogFile

} // namespace murvane
