#pragma once
// A plain system-log handle with its own subsystem and category. Unlike CategoryLog, what it
// writes never reaches the log file.

#include "Support/SystemLogSink.h"

#include <QString>

namespace murvane {

class SystemLog final {
public:
    SystemLog(QString subsystem, QString category);

    const QString &subsystem() const { return m_subsystem; }
    const QString &category() const { return m_category; }
    void notice(const QString &message) const;
    void error(const QString &message) const;
    void write(SystemLogLevel level, const QString &message) const;

private:
    const QString m_subsystem;
    const QString m_category;
};

} // namespace murvane
