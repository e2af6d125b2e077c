#pragma once
// The log of corrections learned from the user's edits: newest first, capped, mirrored to
// "correction-events.json" after every change. Main thread only (its changes go under the file's
// lock, for the last try off the main thread).

#include "Learning/CorrectionEvent.h"
#include "Support/StoreFile.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace murvane {

class CorrectionEventStore final {
public:
    static constexpr int defaultMaxEvents = 200;
    // A file larger than this is not read (and never replaced).
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // Loads the file as it is, in file order and length. An event that does not decode is left
    // out, and a file that is not a list reads empty; the file is then copied to "<name>.corrupt"
    // and stays untouched until the first change replaces it. A file that cannot be read (not a regular file, too large, no
    // permission) also reads empty and is never replaced.
    explicit CorrectionEventStore(QString filePath, int maxEvents = defaultMaxEvents);

    const QList<CorrectionEvent> &events() const { return m_events; }
    // The last failed load or write of the file, naming it; empty once a write succeeds. A failed
    // write keeps the change in memory for the next one, or the quit.
    const QString &fileError() const { return m_file.error(); }

    // At the front; the oldest beyond the cap fall away.
    void add(CorrectionEvent event);
    // The first event with that id; an unknown id changes and writes nothing.
    void setStatus(CorrectionEventStatus status, const QUuid &id);

private:
    QByteArray encoded() const;
    void persist();

    StoreFile m_file;
    const int m_maxEvents;
    QList<CorrectionEvent> m_events;
};

} // namespace murvane
