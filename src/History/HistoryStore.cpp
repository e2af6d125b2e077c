#include "History/HistoryStore.h"

#include "History/HistoryRules.h"
#include "Support/JsonMembers.h"
#include "Support/Log.h"
#include "Support/QuitWrites.h"
#include "Support/SerialQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <mutex>
#include <utility>

namespace murvane {

namespace {

QByteArray encoded(const HistoryEntry &entry)
{
    return QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact);
}

// The entries the file holds that decode, in order; nothing when it holds no list at all.
std::optional<QList<HistoryEntry>> decodedEntries(const QByteArray &bytes, qsizetype &undecodable, bool &cut)
{
    const std::optional<QList<QJsonValue>> values = JsonMembers::arrayValues(bytes, &cut);
    if (!values)
        return std::nullopt;
    QList<HistoryEntry> entries;
    entries.reserve(values->size());
    for (const QJsonValue &value : *values) {
        if (auto entry = HistoryEntry::fromJson(value))
            entries.append(std::move(*entry)); // as read: neither sorted nor cut to the cap
    }
    undecodable = values->size() - entries.size();
    return entries;
}

QByteArray joined(const QList<QByteArray> &members)
{
    qsizetype size = 2;
    for (const QByteArray &object : members)
        size += object.size() + 1;
    QByteArray bytes;
    bytes.reserve(size);
    bytes += '[';
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            bytes += ',';
        bytes += members[i];
    }
    bytes += ']';
    return bytes;
}

} // namespace

// The file belongs to the writer thread once the history is loaded. A change leaves its state
// in `pending`; a write already queued takes the newest state, so a burst of changes costs one
// or two writes and the last state always wins.
struct HistoryStore::Writer {
    explicit Writer(QString filePath)
        : file(std::move(filePath), maxFileBytes)
    {
    }

    StoreFile file;
    std::mutex mutex;
    std::optional<QList<QByteArray>> pending;
    quint64 pendingGeneration = 0;
    quint64 writtenGeneration = 0;
    QString writtenError;
    SerialQueue queue {QStringLiteral("murvane.history-writer"), SerialQueue::Purpose::fileWrites};
};

HistoryStore::HistoryStore(QString filePath, int maxEntries, Clock clock, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_writer(std::make_unique<Writer>(std::move(filePath)))
    , m_maxEntries(maxEntries)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    load();
    m_fileError = m_writer->file.error();
    // What a failed write (a full disk) left in memory gets one more try: space may be back.
    // An edit left open is stored first.
    QuitWrites::add(
        this, QFileInfo(m_filePath).fileName(),
        [this] {
            const auto changing = m_lock.change();
            storeOpenEdits();
            if (m_appliedGeneration > 0 && !m_fileError.isEmpty())
                persist();
        },
        [this] { writeLastStateOffMain(); });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!flush(std::chrono::seconds(1)))
                Log::coordinator().error(QStringLiteral("quit: history.json was still being written"));
        });
}

HistoryStore::~HistoryStore()
{
    // The writes still queued refer to this store; they finish before it goes.
    m_writer->queue.sync([] {});
}

void HistoryStore::load()
{
    StoreFile &file = m_writer->file;
    const std::optional<QByteArray> bytes = file.read();
    if (!bytes)
        return;
    qsizetype undecodable = 0;
    bool cut = false;
    auto entries = decodedEntries(*bytes, undecodable, cut);
    if (!entries) {
        file.keepAside(*bytes, QStringLiteral("does not hold a list of entries"));
        return;
    }
    if (cut)
        file.keepAside(*bytes, JsonMembers::describeCut());
    else if (undecodable > 0)
        file.keepAside(*bytes, undecodable == 1 ? QStringLiteral("has 1 entry that does not decode; it was left out")
                         : QStringLiteral("has %1 entries that do not decode; they were left out").arg(undecodable));
    m_entries = std::move(*entries);
    m_encoded.reserve(m_entries.size());
    for (const HistoryEntry &entry : std::as_const(m_entries))
        m_encoded.append(encoded(entry));
}

void HistoryStore::persist()
{
    Q_ASSERT(m_encoded.size() == m_entries.size());
    queueWrite(m_encoded); // shared until the next change detaches it
}

void HistoryStore::queueWrite(QList<QByteArray> members)
{
    Writer &writer = *m_writer;
    {
        std::lock_guard lock(writer.mutex);
        const bool queued = writer.pending.has_value();
        writer.pending = std::move(members);
        ++writer.pendingGeneration;
        if (queued)
            return;
    }
    writer.queue.async([this, &writer] {
        QList<QByteArray> members;
        quint64 generation = 0;
        {
            std::lock_guard lock(writer.mutex);
            members = std::move(*writer.pending);
            writer.pending.reset();
            generation = writer.pendingGeneration;
        }
        (void)writer.file.write(joined(members)); // logged and kept in the file's error()
        const QString error = writer.file.error();
        {
            std::lock_guard lock(writer.mutex);
            writer.writtenGeneration = generation;
            writer.writtenError = error;
        }
        QMetaObject::invokeMethod(
            this, [this, generation, error] { applyWriteResult(generation, error); }, Qt::QueuedConnection);
    });
}

bool HistoryStore::flush(std::chrono::milliseconds bound)
{
    const bool finished = m_writer->queue.waitUntilIdle(bound);
    quint64 generation = 0;
    QString error;
    {
        std::lock_guard lock(m_writer->mutex);
        generation = m_writer->writtenGeneration;
        error = m_writer->writtenError;
    }
    applyWriteResult(generation, error);
    return finished;
}

// Results arrive in order, but flush() may have applied a newer one already.
void HistoryStore::applyWriteResult(quint64 generation, const QString &error)
{
    if (generation <= m_appliedGeneration)
        return;
    m_appliedGeneration = generation;
    if (error != m_fileError) {
        m_fileError = error;
        emit fileErrorChanged();
    }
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
    const bool inserted = m_maxEntries > 0;
    {
        const auto changing = m_lock.change();
        m_entries.resize(kept);
        m_encoded.resize(kept);
        if (inserted) {
            m_encoded.prepend(encoded(entry));
            m_entries.prepend(std::move(entry));
        }
        persist();
    }
    if (evicted > 0)
        emit entriesRemoved(int(kept), int(kept + evicted - 1));
    if (inserted)
        emit entryInserted(0);
}

void HistoryStore::update(const QUuid &id, const QString &text)
{
    if (text.isEmpty())
        return;
    // Looked up without detaching the list: it changes only under the lock.
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&id](const HistoryEntry &entry) { return entry.id == id; });
    if (found == m_entries.cend())
        return;
    // Equal up to canonical equivalence ("é" precomposed or as e + accent) is no change.
    if (found->text.normalized(QString::NormalizationForm_C) == text.normalized(QString::NormalizationForm_C))
        return;
    const qsizetype index = found - m_entries.cbegin();
    {
        const auto changing = m_lock.change();
        m_entries[index].text = text;
        m_encoded[index] = encoded(m_entries[index]);
        persist();
    }
    emit entryChanged(int(index));
}

void HistoryStore::keepOpenEdit(const QUuid &id, const QString &draft)
{
    std::lock_guard lock(m_openEditsMutex);
    m_openEdits.insert(id, draft);
}

void HistoryStore::endOpenEdit(const QUuid &id)
{
    std::lock_guard lock(m_openEditsMutex);
    m_openEdits.remove(id);
}

void HistoryStore::storeOpenEdits()
{
    QHash<QUuid, QString> edits;
    {
        std::lock_guard lock(m_openEditsMutex);
        edits.swap(m_openEdits);
    }
    bool changed = false;
    for (auto edit = edits.cbegin(); edit != edits.cend(); ++edit) {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].id != edit.key())
                continue;
            if (const std::optional<QString> text = CueEditor::outcome(m_entries[i].text, edit.value())) {
                m_entries[i].text = *text;
                m_encoded[i] = encoded(m_entries[i]);
                changed = true;
            }
        }
    }
    if (changed)
        persist();
}

void HistoryStore::writeLastStateOffMain()
{
    const auto reading = m_lock.read();
    QHash<QUuid, QString> edits;
    {
        std::lock_guard lock(m_openEditsMutex);
        edits = m_openEdits;
    }
    // Read only: not even a detach of the lists the main thread reads.
    const QList<HistoryEntry> &entries = m_entries;
    QList<QByteArray> members = m_encoded;
    bool changed = false;
    for (auto edit = edits.cbegin(); edit != edits.cend(); ++edit) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).id != edit.key())
                continue;
            if (const std::optional<QString> text = CueEditor::outcome(entries.at(i).text, edit.value())) {
                HistoryEntry entry = entries.at(i);
                entry.text = *text;
                members[i] = encoded(entry);
                changed = true;
            }
        }
    }
    bool failed = false;
    {
        std::lock_guard lock(m_writer->mutex);
        failed = m_writer->writtenGeneration > 0 && !m_writer->writtenError.isEmpty();
    }
    if (changed || failed)
        queueWrite(std::move(members));
}

void HistoryStore::remove(const QUuid &id)
{
    // Last to first: removing a later entry leaves the earlier indices as announced.
    QList<int> removed;
    {
        const auto changing = m_lock.change();
        for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
            if (m_entries[i].id == id) {
                m_entries.removeAt(i);
                m_encoded.removeAt(i);
                removed.append(int(i));
            }
        }
        persist();
    }
    for (const int index : std::as_const(removed))
        emit entriesRemoved(index, index);
}

bool HistoryStore::clear()
{
    // The empty file goes to disk before the entries leave memory: a clear that could not be written
    // would otherwise look done and bring everything back at the next launch. It waits its turn
    // behind the writes already queued, so it is also the last state on disk.
    Writer &writer = *m_writer;
    auto changing = m_lock.change();
    bool written = false;
    QString error;
    writer.queue.sync([&writer, &written, &error] {
        written = bool(writer.file.write(QByteArrayLiteral("[]")));
        error = writer.file.error();
    });
    quint64 generation = 0;
    {
        std::lock_guard lock(writer.mutex);
        generation = ++writer.pendingGeneration;
        writer.writtenGeneration = generation;
        writer.writtenError = error;
    }
    changing.unlock();
    applyWriteResult(generation, error);
    if (!written)
        return false;
    const qsizetype count = m_entries.size();
    {
        const auto clearing = m_lock.change();
        m_entries.clear();
        m_encoded.clear();
    }
    if (count > 0)
        emit entriesRemoved(0, int(count - 1));
    return true;
}

} // namespace murvane
