#include "Support/Log.h"

#include "Support/LogFile.h"

#include <mutex>

namespace murvane {

namespace {

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<SystemLogSink> sink;
};

// Never destroyed, like the loggers below: threads that outlive main (the stall watchdog) may still log.
SinkSlot &sinkSlot()
{
    static auto *const slot = new SinkSlot;
    return *slot;
}

} // namespace

CategoryLog::CategoryLog(QString category)
    : m_systemLog(Log::subsystem(), std::move(category))
{
}

void CategoryLog::notice(const QString &message) const
{
    write(SystemLogLevel::notice, message);
}

void CategoryLog::error(const QString &message) const
{
    write(SystemLogLevel::error, message);
}

void CategoryLog::write(SystemLogLevel level, const QString &message) const
{
    m_systemLog.write(level, message);
    LogFile::append(m_systemLog.category(), message);
}

namespace Log {

const CategoryLog &hotkey()
{
    static const auto *const log = new CategoryLog(QStringLiteral("hotkey"));
    return *log;
}

const CategoryLog &audio()
{
    static const auto *const log = new CategoryLog(QStringLiteral("audio"));
    return *log;
}

const CategoryLog &stt()
{
    static const auto *const log = new CategoryLog(QStringLiteral("stt"));
    return *log;
}

const CategoryLog &cleaner()
{
    static const auto *const log = new CategoryLog(QStringLiteral("cleaner"));
    return *log;
}

const CategoryLog &paste()
{
    static const auto *const log = new CategoryLog(QStringLiteral("paste"));
    return *log;
}

const CategoryLog &coordinator()
{
    static const auto *const log = new CategoryLog(QStringLiteral("coordinator"));
    return *log;
}

const CategoryLog &perms()
{
    static const auto *const log = new CategoryLog(QStringLiteral("perms"));
    return *log;
}

const CategoryLog &glow()
{
    static const auto *const log = new CategoryLog(QStringLiteral("glow"));
    return *log;
}

void setSystemSink(std::shared_ptr<SystemLogSink> sink)
{
    SinkSlot &slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    slot.sink = std::move(sink);
}

std::shared_ptr<SystemLogSink> systemSink()
{
    SinkSlot &slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    return slot.sink;
}

} // namespace Log

} // namespace murvane
