#pragma once
// One log line as each place it goes receives it. A part that may hold what the user said or
// wrote (a transcript's preview, a reply that can carry one, a learned word) stays in the private
// log file; the system journal, which other administrators can read, gets a placeholder instead.

#include <QString>

namespace murvane {

class LogLine final {
public:
    // A line with nothing private: the same text everywhere.
    LogLine(const QString &text) // NOLINT(google-explicit-constructor): every plain line is one
        : m_file(text)
        , m_journal(text)
    {
    }

    // `before`, the private part, then `after`.
    static LogLine withPrivate(const QString &before, const QString &privatePart, const QString &after = {})
    {
        return LogLine(before + privatePart + after, before + QStringLiteral("<private>") + after);
    }

    const QString &forFile() const { return m_file; }
    const QString &forJournal() const { return m_journal; }

private:
    LogLine(QString file, QString journal)
        : m_file(std::move(file))
        , m_journal(std::move(journal))
    {
    }

    QString m_file;
    QString m_journal;
};

} // namespace murvane
