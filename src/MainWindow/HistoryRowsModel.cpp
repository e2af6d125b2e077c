#include "MainWindow/HistoryRowsModel.h"

#include "App/Lists/HistoryModel.h"
#include "App/Lists/ListDiff.h"
#include "History/HistoryRules.h"

#include <QClipboard>
#include <QGuiApplication>

namespace murvane {

HistoryRowsModel::HistoryRowsModel(QObject *parent)
    : ListModel(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_zone([] { return QTimeZone::systemTimeZone(); })
{
}

HistoryRowsModel::~HistoryRowsModel() = default;

void HistoryRowsModel::setClock(Clock clock, ZoneSource zone)
{
    m_clock = std::move(clock);
    m_zone = std::move(zone);
    rebuild();
}

void HistoryRowsModel::setHistory(HistoryModel *history)
{
    if (m_history == history)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_history = history;
    if (HistoryModel *list = m_history) {
        const auto changed = [this] { rebuild(); };
        m_connections = {
            connect(list, &QAbstractItemModel::rowsInserted, this, changed),
            connect(list, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(list, &QAbstractItemModel::dataChanged, this, changed),
            connect(list, &QAbstractItemModel::modelReset, this, changed),
            connect(list, &HistoryModel::fileErrorChanged, this, &HistoryRowsModel::fileErrorChanged),
        };
    }
    emit historyChanged();
    emit fileErrorChanged();
    rebuild();
}

void HistoryRowsModel::setGrouped(bool grouped)
{
    if (m_grouped == grouped)
        return;
    m_grouped = grouped;
    emit groupedChanged();
    rebuild();
}

void HistoryRowsModel::setLimit(int limit)
{
    if (m_limit == limit)
        return;
    m_limit = limit;
    emit limitChanged();
    rebuild();
}

void HistoryRowsModel::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    rebuild();
}

bool HistoryRowsModel::historyEmpty() const
{
    HistoryModel *list = history();
    return !list || list->entries().isEmpty();
}

QString HistoryRowsModel::emptyText() const
{
    if (historyEmpty())
        return QStringLiteral("Your dictations will appear here.");
    if (m_matchesNothing)
        return QStringLiteral("No dictations match “") + CueSearch::trimmedQuery(m_query) + QStringLiteral("”.");
    return {};
}

QString HistoryRowsModel::fileError() const
{
    HistoryModel *list = history();
    return list ? list->fileError() : QString();
}

const HistoryEntry *HistoryRowsModel::find(const QString &entryId) const
{
    HistoryModel *list = history();
    if (!list)
        return nullptr;
    const QUuid id = QUuid::fromString(entryId);
    for (const HistoryEntry &entry : list->entries()) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

bool HistoryRowsModel::commitEdit(const QString &entryId, const QString &draft)
{
    const HistoryEntry *entry = find(entryId);
    if (!entry)
        return false;
    const std::optional<QString> text = CueEditor::outcome(entry->text, draft);
    if (!text)
        return false;
    history()->updateHistoryEntry(entry->id, *text);
    return true;
}

void HistoryRowsModel::copy(const QString &entryId)
{
    const HistoryEntry *entry = find(entryId);
    if (!entry)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(entry->text);
}

void HistoryRowsModel::remove(const QString &entryId)
{
    if (HistoryModel *list = history())
        list->removeHistoryEntry(QUuid::fromString(entryId));
}

bool HistoryRowsModel::clearAll()
{
    HistoryModel *list = history();
    return !list || list->clearHistory();
}

void HistoryRowsModel::refresh()
{
    rebuild();
}

void HistoryRowsModel::componentComplete()
{
    m_complete = true;
    rebuild();
}

bool HistoryRowsModel::matches(const HistoryEntry &entry, const QString &foldedQuery)
{
    auto found = m_folded.find(entry.id);
    if (found == m_folded.end() || found->text != entry.text) {
        Folded folded{entry.text, CueSearch::folded(entry.text),
                      entry.rawText ? CueSearch::folded(*entry.rawText) : QString()};
        found = m_folded.insert(entry.id, std::move(folded));
    }
    return CueSearch::contains(found->foldedText, foldedQuery)
        || (entry.rawText && CueSearch::contains(found->foldedRaw, foldedQuery));
}

void HistoryRowsModel::rebuild()
{
    if (!m_complete)
        return;
    QList<HistoryRow> next;
    HistoryModel *list = history();
    const QList<HistoryEntry> none;
    const QList<HistoryEntry> &entries = list ? list->entries() : none;
    const QTimeZone zone = m_zone();
    const QDateTime now = m_clock();
    m_matchesNothing = false;

    const auto rowOf = [&zone](const HistoryEntry &entry, bool first) {
        HistoryRow row;
        row.entry = entry;
        row.time = CueFormatter::timeOfDay(entry.createdAt, zone);
        row.meta = CueFormatter::meta(entry);
        row.first = first;
        return row;
    };

    if (!m_grouped) {
        const qsizetype count = m_limit > 0 ? std::min<qsizetype>(m_limit, entries.size()) : entries.size();
        next.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            next.append(rowOf(entries.at(i), i == 0));
    } else if (!entries.isEmpty()) {
        const QString foldedQuery = CueSearch::folded(CueSearch::trimmedQuery(m_query));
        QList<HistoryEntry> filtered;
        if (foldedQuery.isEmpty()) {
            filtered = entries;
        } else {
            for (const HistoryEntry &entry : entries) {
                if (matches(entry, foldedQuery))
                    filtered.append(entry);
            }
            // Forget the texts of entries that have left the history.
            if (m_folded.size() > entries.size() * 2)
                m_folded.clear();
        }
        m_matchesNothing = filtered.isEmpty();
        const QList<DayGroup> groups = CueGrouping::byDay(filtered, zone);
        next.reserve(filtered.size() + groups.size());
        for (const DayGroup &group : groups) {
            HistoryRow header;
            header.header = true;
            header.day = group.day.toTimeZone(zone).date();
            header.title = CueFormatter::dayHeader(group.day, now, zone);
            header.summary = CueFormatter::daySummary(group.items);
            next.append(header);
            for (qsizetype i = 0; i < group.items.size(); ++i)
                next.append(rowOf(group.items.at(i), i == 0));
        }
    }
    apply(next);
    // Compared with what was last announced: the history has already changed when this runs.
    if (m_announcedEmpty != historyEmpty() || m_announcedText != emptyText()) {
        m_announcedEmpty = historyEmpty();
        m_announcedText = emptyText();
        emit contentChanged();
    }
}

void HistoryRowsModel::apply(const QList<HistoryRow> &next)
{
    const auto same = [&](qsizetype i, qsizetype j) {
        const HistoryRow &before = m_rows.at(i);
        const HistoryRow &after = next.at(j);
        return before.header == after.header && (before.header ? before.day == after.day : before.entry.id == after.entry.id);
    };
    const qsizetype countBefore = m_rows.size();
    for (const ListDiff::Hunk &hunk : ListDiff::hunks(m_rows.size(), next.size(), same)) {
        // Everything before the hunk is already the new list, so it starts at its new position.
        const qsizetype at = hunk.newFirst;
        const qsizetype replaced = std::min(hunk.oldCount, hunk.newCount);
        for (qsizetype i = 0; i < replaced; ++i)
            m_rows[at + i] = next.at(at + i);
        if (replaced > 0)
            emit dataChanged(index(int(at)), index(int(at + replaced - 1)));
        if (hunk.oldCount > replaced) {
            beginRemoveRows({}, int(at + replaced), int(at + hunk.oldCount - 1));
            m_rows.remove(at + replaced, hunk.oldCount - replaced);
            endRemoveRows();
        }
        if (hunk.newCount > replaced) {
            beginInsertRows({}, int(at + replaced), int(at + hunk.newCount - 1));
            for (qsizetype i = replaced; i < hunk.newCount; ++i)
                m_rows.insert(at + i, next.at(at + i));
            endInsertRows();
        }
    }
    // The rows now stand for the same days and entries; what they show may have changed.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (!(m_rows.at(i) == next.at(i))) {
            m_rows[i] = next.at(i);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (m_rows.size() != countBefore)
        emit countChanged();
}

int HistoryRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HistoryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryRow &row = m_rows.at(index.row());
    switch (role) {
    case HeaderRole:
        return row.header;
    case TitleRole:
        return row.title;
    case SummaryRole:
        return row.summary;
    case EntryIdRole:
        return row.header ? QString() : row.entry.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case TextRole:
        return row.entry.text;
    case RawTextRole:
        return row.entry.rawText.value_or(QString());
    case HasRawRole:
        return row.entry.rawText.has_value();
    case TimeRole:
        return row.time;
    case MetaRole:
        return row.meta;
    case FirstRole:
        return row.first;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryRowsModel::roleNames() const
{
    return {{HeaderRole, "header"},   {TitleRole, "title"},   {SummaryRole, "summary"}, {EntryIdRole, "entryId"},
            {TextRole, "text"},       {RawTextRole, "rawText"}, {HasRawRole, "hasRaw"},  {TimeRole, "time"},
            {MetaRole, "meta"},       {FirstRole, "first"}};
}

} // namespace murvane
