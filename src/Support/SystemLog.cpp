/*
 * Forwards notices and errors, tagged with this handle's subsystem and category, to the system
 * sink that Log provides.
 */
#include "Support/SystemLog.h"

#include "Support/Log.h"
#include "Support/LogWriteScope.h"

namespace murvane {

SystemLog::SystemLog(QString subsystem, QString category)
    : m_subsystem(std::move(subsystem))
    , m_category(std::move(category))
{
}

void SystemLog::notice(const QString &message) const
{
    write(SystemLogLevel::notice, message);
}

void SystemLog::error(const QString &message) const
{
    write(SystemLogLevel::error, message);
}

void SystemLog::write(SystemLogLevel level, const QString &message) const
{
    const LogWriteScope scope;
    // When no system sink is set, the message is dropped.
    if (const auto sink = Log::systemSink())
        sink->write(m_subsystem, m_category, level, message);
}

} // namespace murvane
