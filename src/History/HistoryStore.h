#pragma once
// The dictation history: newest first, capped, mirrored to "history.json" after every change.
// Main thread only (no lock).

#include "History/HistoryEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace murvane {

// Every change is announced once it is made and written, so a list model can follow it step by
// step: first the removals, then the insertions, then the changes. Indices count in the list as it
// stands once the earlier signals of the same change are applied; an inserted or changed entry is
// read from entries() at its index. Slots must not change the store.
class HistoryStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryStore)

public:
    using Clock = std::function<QDateTime()>;

    // Loads the file; a missing or undecodable one gives an empty history and stays on disk
    // untouched until the first change replaces it.
    explicit HistoryStore(QString filePath, int maxEntries = 500, Clock clock = {}, QObject *parent = nullptr);

    const QString &filePath() const { return m_filePath; }
    int maxEntries() const { return m_maxEntries; }
    const QList<HistoryEntry> &entries() const { return m_entries; }

    void append(const QString &text, std::optional<double> durationSeconds, std::optional<QString> rawText);
    void update(const QUuid &id, const QString &text);
    void remove(const QUuid &id);
    void clear();

signals:
    void entryInserted(int index);
    void entriesRemoved(int first, int last);
    void entryChanged(int index);

private:
    void load();
    // Write failures are ignored: the list in memory keeps the change.
    void persist() const;

    const QString m_filePath;
    const int m_maxEntries;
    const Clock m_clock;
    QList<HistoryEntry> m_entries;
    // Each entry's compact JSON, index for index with m_entries: a rewrite at the cap then
    // encodes one entry instead of all 500.
    QList<QByteArray> m_encoded;
};

} // namespace murvane
