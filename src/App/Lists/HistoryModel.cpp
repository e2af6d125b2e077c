/*
 * Mirrors the history store into rows by following its remove, insert and change signals one at a
 * time. Edits, removals and clearing go straight to the store. appendHistory sets flags around the
 * store's append to learn whether it moved any rows, emits appendFinished once if so, and then
 * relearns vocabulary from the entries. The file error is copied at start and on each change.
 */
#include "App/Lists/HistoryModel.h"

#include "App/Lists/LearnedWordsModel.h"
#include "History/HistoryStore.h"

namespace murvane {

namespace {

template <typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

HistoryModel::HistoryModel(HistoryStore &store, LearnedWordsModel &learned, QObject *parent)
    : ListModel(parent)
    , m_store(store)
    , m_learned(learned)
{
    m_rows.assign(m_store.entries());
    // The store announces each step with indices into the list as it stands after the steps
    // before, so the rows follow it exactly.
    connect(&m_store, &HistoryStore::entriesRemoved, this, [this](int first, int last) {
        // Any row signal during an append marks that append as having changed rows; signals at
        // other times leave the flag as it is.
        m_appendChanged |= m_appending;
        m_rows.remove(first, last);
    });
    connect(&m_store, &HistoryStore::entryInserted, this, [this](int index) {
        m_appendChanged |= m_appending;
        // Reads the entry from the store at the announced index, so the store must already hold it
        // when it announces the insert.
        m_rows.insert(index, m_store.entries().at(index));
    });
    connect(&m_store, &HistoryStore::entryChanged, this, [this](int index) {
        m_appendChanged |= m_appending;
        m_rows.change(index, m_store.entries().at(index));
    });
    setFileError(m_store.fileError());
    connect(&m_store, &HistoryStore::fileErrorChanged, this, [this] { setFileError(m_store.fileError()); });
}

void HistoryModel::appendHistory(const QString &text, double durationSeconds, const std::optional<QString> &rawText)
{
    // The flags are set only around the synchronous call, so only signals emitted inside append()
    // count. At the cap, the removal and the insert together give one appendFinished.
    m_appending = true;
    m_appendChanged = false;
    m_store.append(text, durationSeconds > 0 ? std::optional(durationSeconds) : std::nullopt, rawText);
    m_appending = false;
    if (m_appendChanged)
        emit appendFinished();
    // Runs even when nothing was stored, and reads the rows as just updated.
    m_learned.relearnVocabulary(entries());
}

void HistoryModel::updateHistoryEntry(const QUuid &id, const QString &text)
{
    m_store.update(id, text);
}

void HistoryModel::keepOpenEdit(const QUuid &id, const QString &draft)
{
    m_store.keepOpenEdit(id, draft);
}

void HistoryModel::endOpenEdit(const QUuid &id)
{
    m_store.endOpenEdit(id);
}

void HistoryModel::removeHistoryEntry(const QUuid &id)
{
    m_store.remove(id);
}

bool HistoryModel::clearHistory()
{
    return m_store.clear();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryEntry &entry = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return entry.text;
    case EntryIdRole:
        return entry.id;
    case CreatedAtRole:
        return entry.createdAt;
    case DurationSecondsRole:
        return optionalValue(entry.durationSeconds);
    case RawTextRole:
        return optionalValue(entry.rawText);
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryModel::roleNames() const
{
    return {{TextRole, "text"},
            {EntryIdRole, "entryId"},
            {CreatedAtRole, "createdAt"},
            {DurationSecondsRole, "durationSeconds"},
            {RawTextRole, "rawText"}};
}

} // namespace murvane
