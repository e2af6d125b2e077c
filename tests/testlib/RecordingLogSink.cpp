/*
 * Keeps every log entry in arrival order behind a mutex. The readers return copies, so a test can
 * inspect them while other threads are still writing.
 */
#include "testlib/RecordingLogSink.h"

namespace murvane::test {

void RecordingLogSink::write(const QString &subsystem, const QString &category, SystemLogLevel level,
                             const QString &message)
{
    std::lock_guard lock(m_mutex);
    m_entries.append({subsystem, category, level, message});
}

QList<RecordingLogSink::Entry> RecordingLogSink::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QList<RecordingLogSink::Entry> RecordingLogSink::entriesIn(const QString &category) const
{
    std::lock_guard lock(m_mutex);
    QList<Entry> found;
    for (const Entry &entry : m_entries) {
        // Matches the category exactly and with case; an unknown category yields an empty list.
        if (entry.category == category)
            found.append(entry);
    }
    return found;
}

void RecordingLogSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace murvane::test
