#pragma once
// The settings domain: one typed value per key. Values keep their type (string, Boolean, number,
// data) so that the lenient reading rules can tell a stored false from the text "false".

#include "Support/StoreFile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class SettingsStore : public QObject {
    Q_OBJECT

public:
    // An invalid QVariant when absent; otherwise a QString, bool, double or QByteArray.
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    bool contains(const QString &key) const { return value(key).isValid(); }

    // What the load could not take from the file (values left out, the file kept aside), as a
    // sentence naming the file; empty when it took everything. Stays for the session.
    virtual QString loadProblem() const { return {}; }
    // The last write's failure, naming the file; empty once a write succeeds.
    virtual QString writeError() const { return {}; }

signals:
    // After a write that changed what the key holds, from the writer's thread; never for a write
    // of the value already stored.
    void valueChanged(const QString &key);
    // A write did not reach the store's file: the message names the file and says why. The value
    // stays in memory and goes out with the next write that succeeds. On the store's own thread.
    void writeFailed(const QString &message);
};

// Settings held in a JSON object: the in-memory store for tests, and the base of the file store.
class InMemorySettingsStore : public SettingsStore {
public:
    InMemorySettingsStore() = default;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    QJsonObject snapshot() const;

protected:
    explicit InMemorySettingsStore(QJsonObject initial);
    // Called under the lock after every write and removal, with the whole new state; must not wait.
    virtual void persist(const QJsonObject &) {}
    // persist() once more with the state as it is.
    void persistAgain();

private:
    mutable std::mutex m_mutex;
    QJsonObject m_root;
};

// The settings file, $XDG_CONFIG_HOME/Murvane/settings.json. Data values are stored as
// {"$data": "<base64>"}. Each member is read on its own: one that does not decode (a number out
// of range, a malformed member) costs that value alone, and the file is first kept aside as
// settings.json.corrupt, the log naming the keys lost. A file that does not even delimit an object
// is kept aside too and reads as empty; one that cannot be read (not a regular file, too large, no
// permission) is never replaced.
// Every change is written by the store's own writer thread, one write at a time, the newest state
// replacing any not yet written: a change never waits for the disk, and the last state wins.
class JsonSettingsStore final : public InMemorySettingsStore {
public:
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // Also flushes when the application is about to quit.
    explicit JsonSettingsStore(QString filePath);
    // Waits for the writer: what is still pending is written.
    ~JsonSettingsStore() override;

    const QString &filePath() const { return m_filePath; }
    // The last failed load or write (as of the last write done), naming the file; empty once a
    // write succeeds.
    QString fileError() const;
    QString loadProblem() const override { return m_loadProblem; }
    QString writeError() const override;
    // Whether there was a settings file at all (even one that could not be read or decoded): only
    // a start without one is a first start.
    bool foundFile() const;

    // Waits until every change so far is on disk (or failed), at most `bound`; false when the
    // writer is still busy then (a write that failed counts as done).
    bool flush(std::chrono::milliseconds bound = std::chrono::seconds(1));

    static QJsonValue toJson(const QVariant &value);
    static QVariant fromJson(const QJsonValue &value);

private:
    struct Writer;

    explicit JsonSettingsStore(std::unique_ptr<Writer> writer);
    void persist(const QJsonObject &root) override;
    void writePending();
    static QJsonObject load(StoreFile &file, bool &found);

    const QString m_filePath;
    const std::unique_ptr<Writer> m_writer;
    const QString m_loadProblem;
};

} // namespace murvane
