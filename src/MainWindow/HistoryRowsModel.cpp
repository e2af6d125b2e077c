/*
 * Turns the history list into the rows a view shows. Without grouping, it is a flat list capped by
 * a limit, with a day label on each row that starts a new day; with grouping, it is one header row
 * per day followed by that day's matching entries. build derives per-entry texts through a
 * per-thread cache, apply merges the new rows into the old ones so each row keeps its identity,
 * and rebuild drives both. Drafts of open edits are kept by entry id and written back when their
 * row leaves; nothing is built before componentComplete.
 */
#include "MainWindow/HistoryRowsModel.h"

#include "App/Lists/HistoryModel.h"
#include "History/HistoryRules.h"
#include "History/LocalTimeZone.h"
#include "History/ZoneClock.h"
#include "Support/Log.h"
#include "Support/TextWords.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace murvane {

struct HistoryRowsModel::Derived {
    // What it was made from.
    QString text;
    // When any of these four differs from the entry's current value, derived() makes the entry's
    // Derived again.
    QDateTime createdAt;
    std::optional<double> durationSeconds;
    std::optional<QString> rawText;

    QDate day; // in the zone
    QString time;
    QString meta;
    qsizetype words = 0;
    // False until matches() first runs on the entry; foldedText and foldedRaw are filled then, so
    // flat builds never fold.
    bool folded = false;
    QString foldedText;
    QString foldedRaw;
};

struct HistoryRowsModel::DerivedCache {
    QHash<QUuid, Derived> entries;
    // The id of the zone the entries were derived in; build() clears the entries when the current
    // zone's id differs.
    QByteArray zone;
    QHash<QString, QString> metaTexts; // rows of the same length and word count share one text
    QList<QString> clockTexts;         // and rows of the same minute one "HH:mm"
    QHash<QDate, DayHeader> headers;   // the day headers of the last build
};

// The home page's recent list and a history page shown again reuse what was made before.
HistoryRowsModel::DerivedCache &HistoryRowsModel::derivedCache()
{
    // Shared by every HistoryRowsModel on the thread.
    thread_local DerivedCache cache;
    return cache;
}

// By default the clock reads the current local time and the zone comes from localTimeZone;
// setClock replaces both.
HistoryRowsModel::HistoryRowsModel(QObject *parent)
    : ListModel(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_zone(&localTimeZone)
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
    // Disconnecting first keeps any signal the old list sends while its open edits end from
    // reaching this model.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // The old list's open edits are ended and the drafts dropped, so no draft carries over to
    // another history.
    if (m_history) {
        for (auto draft = m_drafts.cbegin(); draft != m_drafts.cend(); ++draft)
            m_history->endOpenEdit(draft.key());
    }
    m_history = history;
    m_drafts.clear();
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

// The raw query is compared, so " cafe" after "cafe" still rebuilds; trimming and folding happen
// in build().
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
    // An empty history wins over a search that matches nothing.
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
    // The prefix is added only while the last clearAll failed and the list reports an error.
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

const HistoryEntry *HistoryRowsModel::find(const QUuid &id) const
{
    HistoryModel *list = history();
    if (!list)
        return nullptr;
    for (const HistoryEntry &entry : list->entries()) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

bool HistoryRowsModel::commitEdit(const QString &entryId, const QString &draft)
{
    // The draft is dropped and the open edit ended before the entry is looked up, so both happen
    // even when the entry is gone or nothing is written.
    const QUuid id = QUuid::fromString(entryId);
    m_drafts.remove(id);
    if (HistoryModel *list = history())
        list->endOpenEdit(id);
    const HistoryEntry *entry = find(id);
    if (!entry)
        return false;
    // When CueEditor::outcome gives no text, nothing is written and the call returns false.
    const std::optional<QString> text = CueEditor::outcome(entry->text, draft);
    if (!text)
        return false;
    history()->updateHistoryEntry(entry->id, *text);
    return true;
}

void HistoryRowsModel::keepDraft(const QString &entryId, const QString &draft)
{
    const QUuid id = QUuid::fromString(entryId);
    // A string that doesn't parse gives a null id, and nothing is stored.
    if (id.isNull())
        return;
    m_drafts.insert(id, draft);
    if (HistoryModel *list = history())
        list->keepOpenEdit(id, draft);
}

void HistoryRowsModel::copy(const QString &entryId)
{
    const HistoryEntry *entry = find(QUuid::fromString(entryId));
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
    // With no list the clear counts as done. fileErrorChanged is emitted only when the flag flips,
    // so two failed clears in a row emit once.
    const bool cleared = !list || list->clearHistory();
    if (m_clearFailed != !cleared) {
        m_clearFailed = !cleared;
        emit fileErrorChanged();
    }
    return cleared;
}

int HistoryRowsModel::dictationRowNear(int place) const
{
    // Looks forward first, then backward. With rows [header, entry, entry, header, entry, header]
    // and place 5, row 5 is a header and nothing follows it, so the backward scan returns 4. The
    // result is -1 only when there are no entry rows at all.
    const qsizetype from = std::clamp<qsizetype>(place, 0, m_rows.size());
    for (qsizetype i = from; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).header)
            return int(i);
    }
    for (qsizetype i = from - 1; i >= 0; --i) {
        if (!m_rows.at(i).header)
            return int(i);
    }
    return -1;
}

QString HistoryRowsModel::spokenName(const QString &time, const QString &text)
{
    return CueFormatter::spokenName(time, text);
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
    // A cached Derived is reused only while text, createdAt, duration and raw text all still
    // match; otherwise a fresh one replaces it, with folded false again.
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
            // One slot per minute of the day: 14:05 uses slot 14 * 60 + 5 = 845, so every row at
            // 14:05 shares one formatted text.
            QString &text = cache.clockTexts[time.hour() * 60 + time.minute()];
            if (text.isNull())
                text = CueFormatter::clockText(time);
            made.time = text;
        }
        made.words = TextWords::wordCount(entry.text);
        const std::optional<QString> taken = CueFormatter::length(entry.durationSeconds);
        // The key is the word count, a slash and the length text: 12 words with no duration give
        // "12/".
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
    // Folded texts are kept on the cached Derived, so later searches over the same entry don't
    // fold it again.
    if (!derived.folded) {
        derived.foldedText = CueSearch::folded(entry.text);
        derived.foldedRaw = entry.rawText ? CueSearch::folded(*entry.rawText) : QString();
        derived.folded = true;
    }
    // The raw text is searched only when the entry has one.
    return CueSearch::contains(derived.foldedText, foldedQuery)
        || (entry.rawText && CueSearch::contains(derived.foldedRaw, foldedQuery));
}

void HistoryRowsModel::rebuild()
{
    // Before componentComplete, every setter's rebuild does nothing; componentComplete does the
    // first one.
    if (!m_complete)
        return;
    // A rebuild requested during a build (for example, by the history signalling after
    // storeDraftsLeft writes) only sets m_buildAgain, and the loop below builds once more.
    if (m_building) {
        m_buildAgain = true;
        return;
    }
    {
        // The rollback sets m_building back to false when the block ends.
        const QScopedValueRollback building(m_building, true);
        do {
            m_buildAgain = false;
            apply(build());
            // Storing changes the history, which asks for the next build.
            storeDraftsLeft();
        } while (m_buildAgain);
    }
    // Compared with what was last announced: the history has already changed when this runs.
    if (m_announcedEmpty != historyEmpty() || m_announcedText != emptyText()) {
        // contentChanged fires at most once per rebuild, and only when the empty flag or the empty
        // text differs from the pair last announced.
        m_announcedEmpty = historyEmpty();
        m_announcedText = emptyText();
        emit contentChanged();
    }
}

void HistoryRowsModel::leaving(qsizetype first, qsizetype last)
{
    // Called before every removal, while m_rows still holds the rows about to leave; it notes the
    // ids of those carrying a draft.
    if (m_drafts.isEmpty())
        return;
    for (qsizetype i = first; i <= last; ++i) {
        const HistoryRow &row = m_rows.at(i);
        if (!row.header && m_drafts.contains(row.entry.id))
            m_draftsLeft.append(row.entry.id);
    }
}

void HistoryRowsModel::storeDraftsLeft()
{
    // std::exchange leaves m_draftsLeft empty, so the loop walks its own copy while the history
    // updates below run.
    for (const QUuid &id : std::exchange(m_draftsLeft, {})) {
        // An edit its row's delegate ended on going has been stored already.
        const auto draft = m_drafts.constFind(id);
        if (draft == m_drafts.cend())
            continue;
        const QString text = *draft;
        m_drafts.erase(draft);
        history()->endOpenEdit(id);
        const HistoryEntry *entry = find(id);
        if (!entry) {
            Log::coordinator().notice(QStringLiteral("an open edit went with its dictation, no longer in the history"));
            continue;
        }
        if (const std::optional<QString> outcome = CueEditor::outcome(entry->text, text))
            history()->updateHistoryEntry(id, *outcome);
    }
}

QList<HistoryRow> HistoryRowsModel::build()
{
    QList<HistoryRow> next;
    HistoryModel *list = history();
    const QList<HistoryEntry> none;
    const QList<HistoryEntry> &entries = list ? list->entries() : none;
    // The zone is read once per build, so every row of the build uses the same zone.
    ZoneClock clock(m_zone());
    const QTimeZone &zone = clock.zone();
    DerivedCache &cache = derivedCache();
    // Days and times in the cache were worked out in the old zone, so a zone change drops them
    // all.
    if (zone.id() != cache.zone) {
        cache.entries.clear();
        cache.zone = zone.id();
    }
    // Only a grouped build with a search can set this to true; a flat build never reports no
    // match.
    m_matchesNothing = false;

    // Forget the entries that have left the history.
    if (cache.entries.size() > entries.size() * 2 + 64)
        cache.entries.clear();
    // The clearing above happens only once the cache holds more than twice the history plus 64
    // (264 for 100 entries), so single deletions don't empty it. Space is reserved only when
    // grouped, since a grouped build derives every entry.
    if (m_grouped && cache.entries.capacity() < entries.size())
        cache.entries.reserve(entries.size());
    // `first` marks the first row of the list (flat) or the first row of its day (grouped).
    const auto rowOf = [](const HistoryEntry &entry, const Derived &derived, bool first) {
        HistoryRow row;
        row.entry = entry;
        row.time = derived.time;
        row.meta = derived.meta;
        row.first = first;
        return row;
    };

    if (!m_grouped) {
        // A limit of 0 or less shows every entry. A limit of 5 over 3 entries shows 3.
        const qsizetype count = m_limit > 0 ? std::min<qsizetype>(m_limit, entries.size()) : entries.size();
        next.reserve(count);
        const QDate today = clock.date(m_clock());
        // Starting from today means today's rows get no label. Each change to another valid day
        // labels the row where it happens, and rows with an invalid day never change the shown
        // day.
        QDate shownDay = today;
        for (qsizetype i = 0; i < count; ++i) {
            const Derived &made = derived(entries.at(i), clock);
            HistoryRow &row = next.emplaceBack(rowOf(entries.at(i), made, i == 0));
            if (made.day != shownDay && made.day.isValid()) {
                shownDay = made.day;
                row.dayLabel = CueFormatter::dayHeader(made.day, today);
            }
        }
    } else if (!entries.isEmpty()) {
        // The query is trimmed, then folded, so a query of only spaces filters nothing.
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
        // The check is a single linear pass; stable_sort keeps the list's order within each day.
        if (!std::is_sorted(found.begin(), found.end(), later))
            std::stable_sort(found.begin(), found.end(), later);
        const QDate today = clock.date(m_clock());
        QHash<QDate, DayHeader> headers;
        next.reserve(qsizetype(found.size()) + 64);
        // Each pass takes one run of equal days. Found days [Mon, Mon, Sun] give a Mon header with
        // two rows, then a Sun header with one.
        for (auto first = found.begin(); first != found.end();) {
            const QDate day = first->day;
            auto last = first;
            qsizetype words = 0;
            // constFind always finds the entry, because derived() cached every found entry earlier
            // in this build.
            for (; last != found.end() && last->day == day; ++last)
                words += cache.entries.constFind(entries.at(last->index).id)->words;
            const qsizetype count = last - first;
            // A day whose header reads the same keeps its texts.
            DayHeader texts = cache.headers.value(day);
            // A null title means the day had no header in the last build. A new `today` remakes
            // every header, since titles depend on it.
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
        // Only this build's days are kept, so days no longer shown drop out of the cache.
        cache.headers = std::move(headers);
    }
    return next;
}

namespace {

// The days and entries a list of rows stands for.
struct RowKeys {
    QSet<QDate> days;
    QSet<QUuid> entries;

    explicit RowKeys(const QList<HistoryRow> &rows)
    {
        for (const HistoryRow &row : rows) {
            if (row.header)
                days.insert(row.day);
            else
                entries.insert(row.entry.id);
        }
    }
    // Headers are keyed by day and entries by id, matching sameRow.
    bool has(const HistoryRow &row) const { return row.header ? days.contains(row.day) : entries.contains(row.entry.id); }
    // Used by the removal scan to mark a row it passes over, so that row counts as coming back
    // later rather than being present.
    void forget(const HistoryRow &row)
    {
        if (row.header)
            days.remove(row.day);
        else
            entries.remove(row.entry.id);
    }
};

// Compares identity, not content: two headers are the same row when they share a day, and two
// entries when they share an id.
bool sameRow(const HistoryRow &a, const HistoryRow &b)
{
    return a.header == b.header && (a.header ? a.day == b.day : a.entry.id == b.entry.id);
}

} // namespace

void HistoryRowsModel::apply(const QList<HistoryRow> &next)
{
    const qsizetype countBefore = m_rows.size();
    // When one side is empty the change is a single insert or removal; when both are empty nothing
    // happens.
    if (m_rows.isEmpty() || next.isEmpty()) {
        if (m_rows.isEmpty() && next.isEmpty())
            return;
        // Everything goes or everything comes: one step, not a diff.
        if (m_rows.isEmpty()) {
            beginInsertRows({}, 0, int(next.size() - 1));
            m_rows = next;
            endInsertRows();
        } else {
            // Drafts on rows that are all about to go are noted before the rows are removed.
            leaving(0, m_rows.size() - 1);
            beginRemoveRows({}, 0, int(m_rows.size() - 1));
            m_rows.clear();
            endRemoveRows();
        }
        emit countChanged();
        return;
    }
    // A row (and so its delegate, with the edit, focus and "Heard" it holds) belongs to one day or
    // one entry for its whole life: a row that stays is changed in place; a row that goes is
    // removed and one that comes is inserted, never a row handed over to another entry. Both lists
    // keep the history's order, so one pass matches every row that stays.
    const RowKeys wanted(next);
    // Starts as every current row; forget() removes those that the removal scan passes over but
    // that come back later.
    RowKeys present(m_rows);
    qsizetype at = 0;
    qsizetype j = 0;
    while (j < next.size()) {
        const HistoryRow &coming = next.at(j);
        // Same identity at the cursor: the row stays, and dataChanged is emitted only when its
        // content differs.
        if (at < m_rows.size() && sameRow(m_rows.at(at), coming)) {
            if (!(m_rows.at(at) == coming)) {
                m_rows[at] = coming;
                emit dataChanged(index(int(at)), index(int(at)));
            }
            ++at;
            ++j;
            continue;
        }
        // Rows that left, up to one that stays in front of a row that comes. A row that stays but
        // now stands elsewhere (out of order) goes here and comes back where it stands now.
        qsizetype gone = 0;
        // The scan stops at the coming row itself, or at a row that stays when the coming row is
        // new, so the new row is inserted before it. With old [A, B] and new [B, A], A is removed
        // here and inserted again after B.
        while (at + gone < m_rows.size()) {
            const HistoryRow &row = m_rows.at(at + gone);
            if (sameRow(row, coming) || (wanted.has(row) && !present.has(coming)))
                break;
            if (wanted.has(row))
                present.forget(row);
            ++gone;
        }
        if (gone > 0) {
            leaving(at, at + gone - 1);
            beginRemoveRows({}, int(at), int(at + gone - 1));
            m_rows.remove(at, gone);
            endRemoveRows();
            continue;
        }
        // The row that comes cannot stand here otherwise; the new rows after it come with it.
        qsizetype added = 1;
        // Consecutive new rows go in as one insert, which stops at the first row still present.
        while (j + added < next.size() && !present.has(next.at(j + added)))
            ++added;
        beginInsertRows({}, int(at), int(at + added - 1));
        for (qsizetype i = 0; i < added; ++i)
            m_rows.insert(at + i, next.at(j + i));
        endInsertRows();
        at += added;
        j += added;
    }
    // Any old rows left past the cursor have no counterpart in the new rows and are removed.
    if (at < m_rows.size()) {
        leaving(at, m_rows.size() - 1);
        beginRemoveRows({}, int(at), int(m_rows.size() - 1));
        m_rows.remove(at, m_rows.size() - at);
        endRemoveRows();
    }
    // countChanged fires only when the size differs, not for in-place changes.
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
        // Header rows have no entry id and give an empty string; entry rows give the id without
        // braces.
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
    case DayLabelRole:
        return row.dayLabel;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryRowsModel::roleNames() const
{
    return {{HeaderRole, "header"},   {TitleRole, "title"},   {SummaryRole, "summary"}, {EntryIdRole, "entryId"},
            {TextRole, "text"},       {RawTextRole, "rawText"}, {HasRawRole, "hasRaw"},  {TimeRole, "time"},
            {MetaRole, "meta"},       {FirstRole, "first"},     {DayLabelRole, "dayLabel"}};
}

} // namespace murvane
