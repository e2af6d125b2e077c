#pragma once
// The program's loggers: one per area, each writing to the system log and to the log file.

#include "Support/LogLine.h"
#include "Support/SystemLog.h"
#include "Support/SystemLogSink.h"

#include <QString>

#include <memory>

namespace murvane {

class CategoryLog final {
public:
    explicit CategoryLog(QString category);

    const QString &category() const { return m_systemLog.category(); }
    // Both levels give the same file line; the level only reaches the system log. A line's private
    // part reaches the file alone.
    void notice(const LogLine &line) const;
    void error(const LogLine &line) const;
    void notice(const QString &message) const { notice(LogLine(message)); }
    void error(const QString &message) const { error(LogLine(message)); }

private:
    void write(SystemLogLevel level, const LogLine &line) const;

    const SystemLog m_systemLog;
};

// The loggers, one row each: the row's name is both the accessor (Log::hotkey()) and the category
// every line of that logger carries. All of them report under Log::subsystem().
#define MURVANE_LOG_CATEGORIES(X)                                                                  \
    X(hotkey)      /* hotkey monitor */                                                            \
    X(audio)       /* audio recorder, dictation coordinator */                                     \
    X(stt)         /* transcription, the speech-to-text clients, instant pipeline, sign-in */      \
    X(cleaner)     /* clean-up clients, incremental cleaner */                                     \
    X(paste)       /* text paster, delivery */                                                     \
    X(coordinator) /* delegate, central state, dictation coordinator, stall probe, updater */      \
    X(perms)       /* permissions */                                                               \
    X(glow)        /* glow window */                                                               \
    X(qt)          /* Qt's own messages and QML warnings, through installQtMessageHandler() */

namespace Log {

// The subsystem every CategoryLog reports under in the system log.
inline QString subsystem() { return QStringLiteral("com.orlwen.Murvane"); }

// One shared logger per row, built on first use and never destroyed.
#define MURVANE_LOG_DECLARE_ACCESSOR(name) const CategoryLog &name();
MURVANE_LOG_CATEGORIES(MURVANE_LOG_DECLARE_ACCESSOR)
#undef MURVANE_LOG_DECLARE_ACCESSOR

// The system-log sink shared by every logger; none by default (nothing reaches a system log).
void setSystemSink(std::shared_ptr<SystemLogSink> sink);
std::shared_ptr<SystemLogSink> systemSink();

// Routes qDebug() … qFatal() and QML warnings to Log::qt() (debug and info as notices, the rest as
// errors), then on to the handler that was installed before. Idempotent; any thread.
void installQtMessageHandler();

} // namespace Log

} // namespace murvane
