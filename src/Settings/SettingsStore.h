#pragma once
// The settings domain: one typed value per key. Values keep their type (string, Boolean, number,
// data) so that the lenient reading rules can tell a stored false from the text "false".

#include "Support/StoreFile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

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

signals:
    // After a write that changed what the key holds, from the writer's thread; never for a write
    // of the value already stored.
    void valueChanged(const QString &key);
    // A write did not reach the store's file: the message names the file and says why. The value
    // stays in memory and goes out with the next write that succeeds. From the writer's thread.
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
    // Called under the lock after every write and removal; a failure's message, if any.
    virtual std::optional<QString> persist(const QJsonObject &) { return std::nullopt; }

private:
    mutable std::mutex m_mutex;
    QJsonObject m_root;
};

// The settings file, $XDG_CONFIG_HOME/Murvane/settings.json, rewritten atomically on every change.
// Data values are stored as {"$data": "<base64>"}. A file that does not parse is kept aside as
// settings.json.corrupt before anything overwrites it; one that cannot be read (not a regular
// file, too large, no permission) is never replaced.
class JsonSettingsStore final : public InMemorySettingsStore {
public:
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    explicit JsonSettingsStore(QString filePath);

    const QString &filePath() const { return m_file.filePath(); } // fixed at construction
    // The last failed load or write, naming the file; empty once a write succeeds.
    QString fileError() const;

    static QJsonValue toJson(const QVariant &value);
    static QVariant fromJson(const QJsonValue &value);

private:
    explicit JsonSettingsStore(StoreFile file);
    std::optional<QString> persist(const QJsonObject &root) override;
    static QJsonObject load(StoreFile &file);

    mutable std::mutex m_fileMutex; // persist() runs on any writer's thread
    StoreFile m_file;
};

} // namespace murvane
