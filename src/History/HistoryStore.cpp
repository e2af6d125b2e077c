#include "History/HistoryStore.h"

#include "Support/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace murvane {

namespace {

QByteArray encoded(const HistoryEntry &entry)
{
    return QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

HistoryStore::HistoryStore(QString filePath, int maxEntries, Clock clock, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_maxEntries(maxEntries)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    load();
}

void HistoryStore::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return;
    const QJsonArray array = document.array();
    QList<HistoryEntry> entries;
    entries.reserve(array.size());
    for (const QJsonValue &value : array) {
        auto entry = HistoryEntry::fromJson(value);
        if (!entry)
            return; // one bad object spoils the whole file
        entries.append(std::move(*entry));
    }
    // As read: neither sorted nor cut to the cap.
    m_entries = std::move(entries);
    m_encoded.reserve(m_entries.size());
    for (const HistoryEntry &entry : std::as_const(m_entries))
        m_encoded.append(encoded(entry));
}

void HistoryStore::persist() const
{
    Q_ASSERT(m_encoded.size() == m_entries.size());
    qsizetype size = 2;
    for (const QByteArray &object : m_encoded)
        size += object.size() + 1;
    QByteArray bytes;
    bytes.reserve(size);
    bytes += '[';
    for (qsizetype i = 0; i < m_encoded.size(); ++i) {
        if (i > 0)
            bytes += ',';
        bytes += m_encoded[i];
    }
    bytes += ']';

    // The history holds what the user said: the folder and the file are user-only. Creating the
    // folder here keeps the history on a fresh system before any other store has written.
    if (!AppPaths::makeDirectory(QFileInfo(m_filePath).absolutePath(), 0700))
        return;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        return; // QSaveFile discards the temporary file
    file.commit();
}

void HistoryStore::append(const QString &text, std::optional<double> durationSeconds, std::optional<QString> rawText)
{
    if (text.isEmpty())
        return;
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.text = text;
    entry.createdAt = m_clock();
    entry.durationSeconds = durationSeconds;
    entry.rawText = std::move(rawText);
    // The oldest entries beyond the cap go first; a loaded file may hold more than the cap.
    const qsizetype kept = qBound(qsizetype(0), qsizetype(m_maxEntries) - 1, m_entries.size());
    const qsizetype evicted = m_entries.size() - kept;
    m_entries.resize(kept);
    m_encoded.resize(kept);
    const bool inserted = m_maxEntries > 0;
    if (inserted) {
        m_encoded.prepend(encoded(entry));
        m_entries.prepend(std::move(entry));
    }
    persist();
    if (evicted > 0)
        emit entriesRemoved(int(kept), int(kept + evicted - 1));
    if (inserted)
        emit entryInserted(0);
}

void HistoryStore::update(const QUuid &id, const QString &text)
{
    if (text.isEmpty())
        return;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&id](const HistoryEntry &entry) { return entry.id == id; });
    if (found == m_entries.end())
        return;
    // Equal up to canonical equivalence ("é" precomposed or as e + accent) is no change.
    if (found->text.normalized(QString::NormalizationForm_C) == text.normalized(QString::NormalizationForm_C))
        return;
    found->text = text;
    const qsizetype index = found - m_entries.begin();
    m_encoded[index] = encoded(*found);
    persist();
    emit entryChanged(int(index));
}

void HistoryStore::remove(const QUuid &id)
{
    // Last to first: removing a later entry leaves the earlier indices as announced.
    QList<int> removed;
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].id == id) {
            m_entries.removeAt(i);
            m_encoded.removeAt(i);
            removed.append(int(i));
        }
    }
    persist();
    for (const int index : std::as_const(removed))
        emit entriesRemoved(index, index);
}

void HistoryStore::clear()
{
    const qsizetype count = m_entries.size();
    m_entries.clear();
    m_encoded.clear();
    persist();
    if (count > 0)
        emit entriesRemoved(0, int(count - 1));
}

} // namespace murvane
