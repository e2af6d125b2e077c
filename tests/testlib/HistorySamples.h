#pragma once
// Sample history entries at given wall-clock times, for the tests of the history's rules, figures
// and pages.

#include "History/HistoryEntry.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace murvane::test {

// "yyyy-MM-ddTHH:mm[:ss]" read as wall-clock time in `zone`.
inline QDateTime wallClock(const QString &text, const QTimeZone &zone)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    return QDateTime(parsed.date(), parsed.time(), zone);
}

// An entry of `words` words dictated at `createdAt`.
inline HistoryEntry entryOfWords(const QDateTime &createdAt, int words, std::optional<double> seconds = std::nullopt)
{
    return HistoryEntry {QUuid::createUuid(), QStringLiteral("w ").repeated(words), createdAt, seconds, std::nullopt};
}

} // namespace murvane::test
