#include "MainWindow/HistoryRowsModel.h"

#include "App/Lists/HistoryModel.h"
#include "App/Lists/ListDiff.h"
#include "History/HistoryRules.h"
#include "History/ZoneClock.h"
#include "Support/TextWords.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <vector>

namespace murvane {

struct HistoryRowsModel::Derived {
    // What it was made from.
    QString text;
    QDateTime createdAt;
    std::optional<double> durationSeconds;
    std::optional<QString> rawText;

    QDate day; // in the zone
    QString time;
    QString meta;
    qsizetype words = 0;
    bool folded = false;
    QString foldedText;
    QString foldedRaw;
};

struct HistoryRowsModel::DerivedCache {
    QHash<QUuid, Derived> entries;
    QByteArray zone;
    QHash<QString, QString> metaTexts; // rows of the same length and word count share one text
    QList<QString> clockTexts;         // and rows of the same minute one "HH:mm"
    QHash<QDate, DayHeader> headers;   // the day headers of the last build
};

// The home page's recent list and a history page shown again reuse what was made before.
HistoryRowsModel::DerivedCache &HistoryRowsModel::derivedCache()
{
    thread_local DerivedCache cache;
    return cache;
}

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
        // An append at the cap removes and inserts: one build once both are done.
        const auto changed = [this, list] {
            forgetFailedClear();
            if (!list->isAppending())
                rebuild();
        };
        m_connections = {
            connect(list, &HistoryModel::appendFinished, this, [this] { rebuild(); }),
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
    const QString error = list ? list->fileError() : QString();
    if (error.isEmpty() || !m_clearFailed)
        return error;
    return QStringLiteral("Nothing was deleted. ") + error;
}

// Any later change writes the file again: its error, if any, is that write's.
void HistoryRowsModel::forgetFailedClear()
{
    if (!m_clearFailed)
        return;
    m_clearFailed = false;
    emit fileErrorChanged();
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
    const bool cleared = !list || list->clearHistory();
    if (m_clearFailed != !cleared) {
        m_clearFailed = !cleared;
        emit fileErrorChanged();
    }
    return cleared;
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

HistoryRowsModel::Derived &HistoryRowsModel::derived(const HistoryEntry &entry, ZoneClock &clock)
{
    DerivedCache &cache = derivedCache();
    auto found = cache.entries.find(entry.id);
    if (found == cache.entries.end() || found->text != entry.text || found->createdAt != entry.createdAt
        || found->durationSeconds != entry.durationSeconds || found->rawText != entry.rawText) {
        Derived made;
        made.text = entry.text;
        made.createdAt = entry.createdAt;
        made.durationSeconds = entry.durationSeconds;
        made.rawText = entry.rawText;
        made.day = clock.date(entry.createdAt);
        const QTime time = clock.time(entry.createdAt);
        if (time.isValid()) {
            if (cache.clockTexts.isEmpty())
                cache.clockTexts.resize(24 * 60);
            QString &text = cache.clockTexts[time.hour() * 60 + time.minute()];
            if (text.isNull())
                text = CueFormatter::clockText(time);
            made.time = text;
        }
        made.words = TextWords::wordCount(entry.text);
        const std::optional<QString> taken = CueFormatter::length(entry.durationSeconds);
        const QString key = QString::number(made.words) + QLatin1Char('/') + taken.value_or(QString());
        auto meta = cache.metaTexts.constFind(key);
        if (meta == cache.metaTexts.cend())
            meta = cache.metaTexts.insert(key, CueFormatter::meta(made.words, entry.durationSeconds));
        made.meta = *meta;
        found = cache.entries.insert(entry.id, std::move(made));
    }
    return *found;
}

bool HistoryRowsModel::matches(const HistoryEntry &entry, Derived &derived, const QString &foldedQuery)
{
    if (!derived.folded) {
        derived.foldedText = CueSearch::folded(entry.text);
        derived.foldedRaw = entry.rawText ? CueSearch::folded(*entry.rawText) : QString();
        derived.folded = true;
    }
    return CueSearch::contains(derived.foldedText, foldedQuery)
        || (entry.rawText && CueSearch::contains(derived.foldedRaw, foldedQuery));
}

void HistoryRowsModel::rebuild()
{
    if (!m_complete)
        return;
    QList<HistoryRow> next;
    HistoryModel *list = history();
    const QList<HistoryEntry> none;
    const QList<HistoryEntry> &entries = list ? list->entries() : none;
    ZoneClock clock(m_zone());
    const QTimeZone &zone = clock.zone();
    DerivedCache &cache = derivedCache();
    if (zone.id() != cache.zone) {
        cache.entries.clear();
        cache.zone = zone.id();
    }
    m_matchesNothing = false;

    // Forget the entries that have left the history.
    if (cache.entries.size() > entries.size() * 2 + 64)
        cache.entries.clear();
    if (m_grouped && cache.entries.capacity() < entries.size())
        cache.entries.reserve(entries.size());
    const auto rowOf = [](const HistoryEntry &entry, const Derived &derived, bool first) {
        HistoryRow row;
        row.entry = entry;
        row.time = derived.time;
        row.meta = derived.meta;
        row.first = first;
        return row;
    };

    if (!m_grouped) {
        const qsizetype count = m_limit > 0 ? std::min<qsizetype>(m_limit, entries.size()) : entries.size();
        next.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            next.append(rowOf(entries.at(i), derived(entries.at(i), clock), i == 0));
    } else if (!entries.isEmpty()) {
        const QString foldedQuery = CueSearch::folded(CueSearch::trimmedQuery(m_query));
        struct Found {
            QDate day;
            qsizetype index;
        };
        std::vector<Found> found;
        found.reserve(size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const HistoryEntry &entry = entries.at(i);
            Derived &made = derived(entry, clock);
            if (foldedQuery.isEmpty() || matches(entry, made, foldedQuery))
                found.push_back({made.day, i});
        }
        m_matchesNothing = found.empty();
        // Days latest first; inside a day the list's own order. The list is newest first, so
        // this rarely has to sort.
        const auto later = [](const Found &a, const Found &b) { return a.day > b.day; };
        if (!std::is_sorted(found.begin(), found.end(), later))
            std::stable_sort(found.begin(), found.end(), later);
        const QDate today = clock.date(m_clock());
        QHash<QDate, DayHeader> headers;
        next.reserve(qsizetype(found.size()) + 64);
        for (auto first = found.begin(); first != found.end();) {
            const QDate day = first->day;
            auto last = first;
            qsizetype words = 0;
            for (; last != found.end() && last->day == day; ++last)
                words += cache.entries.constFind(entries.at(last->index).id)->words;
            const qsizetype count = last - first;
            // A day whose header reads the same keeps its texts.
            DayHeader texts = cache.headers.value(day);
            if (texts.title.isNull() || texts.count != count || texts.words != words || texts.today != today)
                texts = {count, words, today, CueFormatter::dayHeader(day, today), CueFormatter::daySummary(count, words)};
            HistoryRow &header = next.emplaceBack();
            header.header = true;
            header.day = day;
            header.title = texts.title;
            header.summary = texts.summary;
            headers.insert(day, std::move(texts));
            for (auto at = first; at != last; ++at) {
                const HistoryEntry &entry = entries.at(at->index);
                next.append(rowOf(entry, *cache.entries.constFind(entry.id), at == first));
            }
            first = last;
        }
        cache.headers = std::move(headers);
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
    if (m_rows.isEmpty() || next.isEmpty()) {
        if (m_rows.isEmpty() && next.isEmpty())
            return;
        // Everything goes or everything comes: one step, not a diff.
        if (m_rows.isEmpty()) {
            beginInsertRows({}, 0, int(next.size() - 1));
            m_rows = next;
            endInsertRows();
        } else {
            beginRemoveRows({}, 0, int(m_rows.size() - 1));
            m_rows.clear();
            endRemoveRows();
        }
        emit countChanged();
        return;
    }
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
