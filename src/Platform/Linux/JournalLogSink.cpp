#include "Platform/Linux/JournalLogSink.h"

// Every entry would otherwise carry this file's name and line, which says nothing.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <syslog.h>

namespace murvane {

void JournalLogSink::write(const QString &subsystem, const QString &category, SystemLogLevel level,
                           const QString &message)
{
    const int priority = level == SystemLogLevel::error ? LOG_ERR : LOG_NOTICE;
    const QByteArray text = message.toUtf8();
    const QByteArray subsystemText = subsystem.toUtf8();
    const QByteArray categoryText = category.toUtf8();
    // The result is ignored on purpose: logging never reports its own failures.
    sd_journal_send("MESSAGE=%s", text.constData(),
                    "PRIORITY=%d", priority,
                    "SYSLOG_IDENTIFIER=murvane",
                    "MURVANE_SUBSYSTEM=%s", subsystemText.constData(),
                    "MURVANE_CATEGORY=%s", categoryText.constData(),
                    nullptr);
}

} // namespace murvane
