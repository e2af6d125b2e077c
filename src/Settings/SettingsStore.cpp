#include "Settings/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace murvane {

namespace {
const QString dataMarker = QStringLiteral("$data");
}

InMemorySettingsStore::InMemorySettingsStore(QJsonObject initial)
    : m_root(std::move(initial))
{
}

QVariant InMemorySettingsStore::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_root.constFind(key);
    if (it == m_root.constEnd())
        return {};
    return JsonSettingsStore::fromJson(*it);
}

void InMemorySettingsStore::setValue(const QString &key, const QVariant &value)
{
    const QJsonValue json = JsonSettingsStore::toJson(value);
    bool changed = false;
    std::optional<QString> failure;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_root.constFind(key);
        changed = it == m_root.constEnd() || *it != json;
        m_root.insert(key, json);
        failure = persist(m_root);
    }
    // Outside the lock: listeners read the store.
    if (failure)
        emit writeFailed(*failure);
    if (changed)
        emit valueChanged(key);
}

void InMemorySettingsStore::remove(const QString &key)
{
    std::optional<QString> failure;
    {
        std::lock_guard lock(m_mutex);
        if (!m_root.contains(key))
            return;
        m_root.remove(key);
        failure = persist(m_root);
    }
    if (failure)
        emit writeFailed(*failure);
    emit valueChanged(key);
}

QJsonObject InMemorySettingsStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_root;
}

JsonSettingsStore::JsonSettingsStore(QString filePath)
    : JsonSettingsStore(StoreFile(std::move(filePath), maxFileBytes))
{
}

JsonSettingsStore::JsonSettingsStore(StoreFile file)
    : InMemorySettingsStore(load(file))
    , m_file(std::move(file))
{
}

QString JsonSettingsStore::fileError() const
{
    std::lock_guard lock(m_fileMutex);
    return m_file.error();
}

QJsonValue JsonSettingsStore::toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{dataMarker, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant JsonSettingsStore::fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.value(dataMarker).isString())
            return QByteArray::fromBase64(object.value(dataMarker).toString().toLatin1());
        return object.toVariantMap();
    }
    case QJsonValue::Array:
        return value.toArray().toVariantList();
    default:
        return {};
    }
}

QJsonObject JsonSettingsStore::load(StoreFile &file)
{
    const std::optional<QByteArray> bytes = file.read();
    if (!bytes)
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    // Keep the user's file for inspection; the next write replaces settings.json.
    file.keepAside(*bytes, document.isNull() ? QStringLiteral("is not valid JSON (%1)").arg(error.errorString())
                                             : QStringLiteral("does not hold an object"));
    return {};
}

std::optional<QString> JsonSettingsStore::persist(const QJsonObject &root)
{
    std::lock_guard lock(m_fileMutex);
    const Status<QString> written = m_file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!written)
        return written.error();
    return std::nullopt;
}

} // namespace murvane
