#include "Support/Log.h"

#include "Support/LogFile.h"
#include "Support/LogWriteScope.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

namespace murvane {

namespace {

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<SystemLogSink> sink;
};

// Never destroyed, like the loggers: threads that outlive main (a stall watchdog) may still log.
SinkSlot &sinkSlot()
{
    static auto *const slot = new SinkSlot;
    return *slot;
}

std::atomic<QtMessageHandler> previousQtHandler{nullptr};

// The text as Qt's default handler prints it: "category: message", the category left out when it
// is "default". Nothing else (file, function, line) is added.
QString qtMessageText(const QMessageLogContext &context, const QString &message)
{
    const QByteArray category(context.category);
    if (category.isEmpty() || category == "default")
        return message;
    return QString::fromUtf8(category) + QLatin1String(": ") + message;
}

void routeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Raised by the log itself: logging it again could loop, so only Qt's own output sees it.
    if (!LogWriteScope::isActive()) {
        const QString text = qtMessageText(context, message);
        if (type == QtDebugMsg || type == QtInfoMsg)
            Log::qt().notice(text);
        else
            Log::qt().error(text);
        // Qt aborts once the handlers return: get the line into the file first.
        if (type == QtFatalMsg)
            LogFile::shared().waitForWrites();
    }
    if (const QtMessageHandler previous = previousQtHandler.load())
        previous(type, context, message);
}

} // namespace

CategoryLog::CategoryLog(QString category)
    : m_systemLog(Log::subsystem(), std::move(category))
{
}

void CategoryLog::notice(const LogLine &line) const
{
    write(SystemLogLevel::notice, line);
}

void CategoryLog::error(const LogLine &line) const
{
    write(SystemLogLevel::error, line);
}

void CategoryLog::write(SystemLogLevel level, const LogLine &line) const
{
    m_systemLog.write(level, line.forJournal());
    LogFile::append(m_systemLog.category(), line.forFile());
}

namespace Log {

#define MURVANE_LOG_DEFINE_ACCESSOR(name)                                                          \
    const CategoryLog &name()                                                                      \
    {                                                                                              \
        static const auto *const log = new CategoryLog(QStringLiteral(#name));                    \
        return *log;                                                                               \
    }
MURVANE_LOG_CATEGORIES(MURVANE_LOG_DEFINE_ACCESSOR)
#undef MURVANE_LOG_DEFINE_ACCESSOR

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

void installQtMessageHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { previousQtHandler.store(qInstallMessageHandler(routeQtMessage)); });
}

} // namespace Log

} // namespace murvane
