#pragma once
// A store's file on disk, read and written with care so that nothing the user had is lost: only a
// regular file within a size bound is read; a file that is there but cannot be read is never
// replaced; one that reads but does not decode is copied aside to "<name>.corrupt" before a write
// replaces it. Each failure is logged (file name and error, never contents) and kept in error()
// for a screen to show. Not thread-safe: its store serialises the calls.

#include "Support/QuitWrites.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace murvane {

class StoreFile final {
public:
    StoreFile(QString filePath, qint64 maxBytes);
    ~StoreFile();
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    const QString &filePath() const { return m_filePath; }

    // The file's bytes; nothing when it is missing or could not be read (error() says why).
    std::optional<QByteArray> read();

    // The bytes read did not decode, in whole or in part: copies them to "<name>.corrupt", in place
    // of whatever is there (a link is replaced, never written through). When that fails, the file
    // is not replaced either.
    void keepAside(const QByteArray &bytes, const QString &why);

    // Replaces the file atomically, user-only (folder 0700, file 0600). Refused while a file that
    // could not be read is still in the way.
    Status<QString> write(const QByteArray &bytes);

    // Writes `bytes` to a temporary file beside `path`, user-only, and renames it over `path` only
    // once every byte is written: a failed write (a full disk) leaves the old file as it was.
    // Creates the folder (0700). The error says why, without the file's name.
    static Status<QString> saveAtomically(const QString &path, const QByteArray &bytes);

    // As saveAtomically, but a new file is renamed over whatever is at `path`: a symbolic link is
    // replaced, never written through. The file gets `mode`.
    static Status<QString> saveReplacingLink(const QString &path, const QByteArray &bytes, mode_t mode = 0600);

    // A file read within the same bounds as a store's (a regular file, at most `maxBytes`, never
    // blocking on a FIFO), without logging.
    struct BoundedRead {
        std::optional<QByteArray> bytes; // nothing: missing, or a problem
        QString problem;                 // a sentence naming the file; empty when read or missing
        bool inTheWay = false;           // something is there that was not read
    };
    static BoundedRead readBounded(const QString &path, qint64 maxBytes);

    // The last failed read or write, as a sentence naming the file; empty once a write succeeds.
    const QString &error() const { return m_error; }

    // For a store whose calls all come on the main thread: when the app ends while its last write
    // had failed (a full disk), `writeAgain` runs once more (QuitWrites), as space may be back; a
    // file still not written then is logged by name, as its change is lost. When the main thread
    // is held up, the bytes of `lastState` are written in its place (nothing: none can be written
    // without losing something), and nothing of the store or the file's state changes.
    void writeAgainAtQuit(std::function<void()> writeAgain, std::function<std::optional<QByteArray>()> lastState);
    // Main thread, around every change of the store and its file (the calls above that write
    // included); writeAgain and lastState run under it.
    [[nodiscard]] std::unique_lock<std::mutex> change() { return m_lock.change(); }

private:
    void fail(const QString &message);
    void writeLastStateOffMain(const std::function<std::optional<QByteArray>()> &lastState);

    const QString m_filePath;
    const QString m_fileName;
    const qint64 m_maxBytes;
    bool m_keepInPlace = false; // what is on disk was not read, or could not be kept aside
    bool m_writeFailed = false; // the last write's bytes are not in the file
    QString m_error;
    std::unique_ptr<QObject> m_quitWatch;
    QuitWrites::StoreLock m_lock;
};

} // namespace murvane
