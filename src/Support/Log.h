#pragma once
// The program's loggers: one per area, each writing to the system log and to the log file.

#include "Support/SystemLog.h"
#include "Support/SystemLogSink.h"

#include <QString>

#include <memory>

namespace murvane {

class CategoryLog final {
public:
    explicit CategoryLog(QString category);

    const QString &category() const { return m_systemLog.category(); }
    // Both levels give the same file line; the level only reaches the system log.
    void notice(const QString &message) const;
    void error(const QString &message) const;

private:
    void write(SystemLogLevel level, const QString &message) const;

    const SystemLog m_systemLog;
};

namespace Log {

// The subsystem every CategoryLog reports under in the system log.
inline QString subsystem() { return QStringLiteral("com.orlwen.Murvane"); }

const CategoryLog &hotkey();
const CategoryLog &audio();
const CategoryLog &stt();
const CategoryLog &cleaner();
const CategoryLog &paste();
const CategoryLog &coordinator();
const CategoryLog &perms();
const CategoryLog &glow();

// The system-log sink shared by every logger; none by default (nothing reaches a system log).
void setSystemSink(std::shared_ptr<SystemLogSink> sink);
std::shared_ptr<SystemLogSink> systemSink();

} // namespace Log

} // namespace murvane
