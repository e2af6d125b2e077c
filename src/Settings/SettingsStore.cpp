#include "Settings/SettingsStore.h"

#include "Support/JsonMembers.h"
#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Support/QuitWrites.h"
#include "Support/SerialQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <condition_variable>

namespace murvane {

namespace {

const QString dataMarker = QStringLiteral("$data");

// Why keepAside() runs for a file some of whose members did not decode: the keys (a hostile file's
// may be long, and many) and how many had no readable key.
QString describeLost(const QStringList &keys, qsizetype unnamed)
{
    constexpr qsizetype keysShown = 5;
    constexpr qsizetype keyLength = 40;
    QStringList parts;
    for (const QString &key : keys.mid(0, keysShown))
        parts.append(QLatin1Char('"') + (key.size() > keyLength ? key.left(keyLength) + QStringLiteral("…") : key)
                     + QLatin1Char('"'));
    if (keys.size() > keysShown)
        parts.append(QStringLiteral("%1 more").arg(keys.size() - keysShown));
    if (unnamed > 0)
        parts.append(QStringLiteral("%1 without a readable key").arg(unnamed));
    return QStringLiteral("has values that do not decode (%1); they were left out").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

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
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_root.constFind(key);
        changed = it == m_root.constEnd() || *it != json;
        m_root.insert(key, json);
        persist(m_root);
    }
    // Outside the lock: listeners read the store.
    if (changed)
        emit valueChanged(key);
}

void InMemorySettingsStore::remove(const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_root.contains(key))
            return;
        m_root.remove(key);
        persist(m_root);
    }
    emit valueChanged(key);
}

void InMemorySettingsStore::persistAgain()
{
    std::lock_guard lock(m_mutex);
    persist(m_root);
}

QJsonObject InMemorySettingsStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_root;
}

// The file belongs to the writer thread once it is loaded. A change leaves the whole new state in
// `pending`; a write already queued takes the newest one, so a burst of changes (typing in the
// notes) costs one or two writes.
struct JsonSettingsStore::Writer {
    explicit Writer(QString filePath)
        : file(std::move(filePath), maxFileBytes)
    {
    }

    StoreFile file;
    mutable std::mutex mutex; // guards the members below
    std::condition_variable written;
    std::optional<QJsonObject> pending;
    quint64 queuedGeneration = 0;
    quint64 writtenGeneration = 0;
    QString error; // the file's error as of the load or the last write
    QString writeError; // the last write's, empty once one succeeds
    bool foundFile = false; // set once, by the load
    SerialQueue queue{QStringLiteral("murvane.settings-writer"), SerialQueue::Purpose::fileWrites};
};

JsonSettingsStore::JsonSettingsStore(QString filePath)
    : JsonSettingsStore(std::make_unique<Writer>(std::move(filePath)))
{
}

JsonSettingsStore::JsonSettingsStore(std::unique_ptr<Writer> writer)
    : InMemorySettingsStore(load(writer->file, writer->foundFile))
    , m_filePath(writer->file.filePath())
    , m_writer(std::move(writer))
    , m_loadProblem(m_writer->file.error())
{
    m_writer->error = m_writer->file.error();
    // What a failed write (a full disk) left in memory gets one more try: space may be back. The
    // store takes its own lock, on whichever thread.
    const auto writeAgain = [this] {
        if (!writeError().isEmpty())
            persistAgain();
    };
    QuitWrites::add(this, QFileInfo(m_filePath).fileName(), writeAgain, writeAgain);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!flush())
                Log::coordinator().error(QStringLiteral("settings.json was still being written at quit"));
        });
    }
}

JsonSettingsStore::~JsonSettingsStore()
{
    // The writes still queued refer to this store; they finish before it goes.
    m_writer->queue.sync([] {});
}

QString JsonSettingsStore::fileError() const
{
    std::lock_guard lock(m_writer->mutex);
    return m_writer->error;
}

bool JsonSettingsStore::foundFile() const
{
    return m_writer->foundFile;
}

QString JsonSettingsStore::writeError() const
{
    std::lock_guard lock(m_writer->mutex);
    return m_writer->writeError;
}

bool JsonSettingsStore::flush(std::chrono::milliseconds bound)
{
    Writer &writer = *m_writer;
    std::unique_lock lock(writer.mutex);
    const quint64 target = writer.queuedGeneration;
    return writer.written.wait_for(lock, bound, [&writer, target] { return writer.writtenGeneration >= target; });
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

QJsonObject JsonSettingsStore::load(StoreFile &file, bool &found)
{
    const std::optional<QByteArray> bytes = file.read();
    found = bytes.has_value() || !file.error().isEmpty();
    if (!bytes)
        return {};
    // The user's file is kept for inspection whenever something of it is lost; the next write
    // replaces settings.json.
    bool cut = false;
    const auto members = JsonMembers::objectMembers(*bytes, &cut);
    if (!members) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
        file.keepAside(*bytes, document.isNull() ? QStringLiteral("is not valid JSON (%1)").arg(error.errorString())
                                                 : QStringLiteral("does not hold an object"));
        return {};
    }
    QJsonObject root;
    QStringList lostKeys;
    qsizetype lostUnnamed = 0;
    for (const auto &[key, value] : *members) {
        if (!value.isUndefined())
            root.insert(key, value);
        else if (key.isEmpty())
            ++lostUnnamed;
        else
            lostKeys.append(key);
    }
    if (cut)
        file.keepAside(*bytes, JsonMembers::describeCut());
    else if (!lostKeys.isEmpty() || lostUnnamed > 0)
        file.keepAside(*bytes, describeLost(lostKeys, lostUnnamed));
    return root;
}

void JsonSettingsStore::persist(const QJsonObject &root)
{
    Writer &writer = *m_writer;
    {
        std::lock_guard lock(writer.mutex);
        const bool queued = writer.pending.has_value();
        writer.pending = root; // shared until the next change detaches it
        ++writer.queuedGeneration;
        if (queued)
            return;
    }
    writer.queue.async([this] { writePending(); });
}

void JsonSettingsStore::writePending()
{
    Writer &writer = *m_writer;
    QJsonObject root;
    quint64 generation = 0;
    {
        std::lock_guard lock(writer.mutex);
        root = std::move(*writer.pending);
        writer.pending.reset();
        generation = writer.queuedGeneration;
    }
    const Status<QString> saved = writer.file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    {
        std::lock_guard lock(writer.mutex);
        writer.error = writer.file.error();
        writer.writeError = saved ? QString() : saved.error();
    }
    // Listeners live on the store's thread. The destructor waits for this write, and a store's
    // pending calls go with it, so the hop never reaches a store that is gone.
    if (!saved)
        postTo(this, [this, message = saved.error()] { emit writeFailed(message); });
    // Only now: once flush() returns, the write's failure is on its way to the store's thread.
    {
        std::lock_guard lock(writer.mutex);
        writer.writtenGeneration = generation;
    }
    writer.written.notify_all();
}

} // namespace murvane
