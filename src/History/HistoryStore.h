#pragma once
// The dictation history: newest first, capped, mirrored to "history.json" after every change.
// Main thread only; the file is written by the store's own writer thread, one write at a time,
// the latest state replacing any not yet written, so a change never waits for the disk.

#include "History/HistoryEntry.h"
#include "Support/QuitWrites.h"
#include "Support/StoreFile.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <QString>
#include <QUuid>

#include <chrono>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

// Every change is announced once it is made (its write follows), so a list model can follow it step by
// step: first the removals, then the insertions, then the changes. Indices count in the list as it
// stands once the earlier signals of the same change are applied; an inserted or changed entry is
// read from entries() at its index. Slots must not change the store.
class HistoryStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryStore)
    // The last failed load or write of the file, for a screen to show; empty once a write succeeds.
    Q_PROPERTY(QString fileError READ fileError NOTIFY fileErrorChanged)

public:
    using Clock = std::function<QDateTime()>;

    // A file larger than this is not read (and never replaced).
    static constexpr qint64 maxFileBytes = 20 * 1024 * 1024;

    // Loads the file. An entry that does not decode is dropped; a file that does not decode at all
    // gives an empty history. Either way the file is first copied to "<name>.corrupt", and stays on
    // disk untouched until the first change replaces it. A file that cannot be read (not a regular
    // file, too large, no permission) also gives an empty history and is never replaced.
    explicit HistoryStore(QString filePath, int maxEntries = 500, Clock clock = {}, QObject *parent = nullptr);
    // Writes what is still pending.
    ~HistoryStore() override;

    const QString &filePath() const { return m_filePath; }
    // As of the last write that has reported back (flush() waits for all of them).
    const QString &fileError() const { return m_fileError; }
    int maxEntries() const { return m_maxEntries; }
    const QList<HistoryEntry> &entries() const { return m_entries; }

    void append(const QString &text, std::optional<double> durationSeconds, std::optional<QString> rawText);
    void update(const QUuid &id, const QString &text);
    void remove(const QUuid &id);
    // Whether the empty history was written; when not, the entries stay as they were.
    bool clear();

    // An edit of a row as typed, until it ends (stored or not): the app's end stores it even when
    // the main thread, where the edit lives, is held up and never ends it.
    void keepOpenEdit(const QUuid &id, const QString &draft);
    void endOpenEdit(const QUuid &id);

    // Blocks until every change so far is on disk (or failed), at most `bound` (a home on a hung
    // network share never answers); false when writes were still under way then. Also run when
    // the app quits, after one more try of a write that failed.
    bool flush(std::chrono::milliseconds bound = std::chrono::seconds(5));

signals:
    void entryInserted(int index);
    void entriesRemoved(int first, int last);
    void entryChanged(int index);
    void fileErrorChanged();

private:
    void load();
    // A failed write keeps the change in memory; the next change writes it with the rest.
    void persist();
    void queueWrite(QList<QByteArray> members);
    void applyWriteResult(quint64 generation, const QString &error);
    // The app's end: the edits left open stored, without announcing them (nothing is shown any
    // more). Under m_lock.
    void storeOpenEdits();
    // In its place when the main thread is held up: the entries with the open edits, and a write
    // that failed, written from a copy; nothing of the store changes.
    void writeLastStateOffMain();

    struct Writer;
    const QString m_filePath;
    std::unique_ptr<Writer> m_writer;
    QString m_fileError;
    quint64 m_appliedGeneration = 0;
    const int m_maxEntries;
    const Clock m_clock;
    // Taken by every change of the entries: the last try off the main thread reads them.
    QuitWrites::StoreLock m_lock;
    QList<HistoryEntry> m_entries;
    // Each entry's compact JSON, index for index with m_entries: a rewrite at the cap then
    // encodes one entry instead of all 500.
    QList<QByteArray> m_encoded;
    std::mutex m_openEditsMutex;
    QHash<QUuid, QString> m_openEdits; // under m_openEditsMutex
};

} // namespace murvane
