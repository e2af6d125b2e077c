#pragma once
// A system-log sink that keeps every entry, for tests that check what was logged.

#include "Support/SystemLogSink.h"

#include <QList>

#include <mutex>

namespace murvane::test {

class RecordingLogSink final : public SystemLogSink {
public:
    struct Entry {
        QString subsystem;
        QString category;
        SystemLogLevel level;
        QString message;
        bool operator==(const Entry &) const = default;
    };

    void write(const QString &subsystem, const QString &category, SystemLogLevel level,
               const QString &message) override;

    QList<Entry> entries() const;
    QList<Entry> entriesIn(const QString &category) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
};

} // namespace murvane::test
