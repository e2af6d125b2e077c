#pragma once
// Where log messages go besides the log file: the desktop's system log. Implementations are
// called from any thread, concurrently, and must be thread-safe.

#include <QString>

namespace murvane {

enum class SystemLogLevel { notice, error };

class SystemLogSink {
public:
    virtual ~SystemLogSink() = default;
    virtual void write(const QString &subsystem, const QString &category, SystemLogLevel level,
                       const QString &message) = 0;
};

} // namespace murvane
