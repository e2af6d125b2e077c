#pragma once
// The rows of the history page (day headers and dictations, narrowed by the search) or of the
// home page's recent list (the newest dictations, no headers), built from the history list and
// kept up to date as inserts, removals and changes, so a row being edited keeps its delegate while
// a new dictation arrives above it. Saving, copying, deleting and clearing go through the history
// list's own actions. Dates are read in the time zone current at each build. An edit still open in
// a row is kept here as it is typed, so that it is stored on its entry when the row leaves (Home's
// limit, the search, the history's cap) before the edit ends.

#include "App/Lists/ListModel.h"
#include "History/HistoryEntry.h"

#include <QDateTime>
#include <QHash>
#include <QQmlParserStatus>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <qqmlregistration.h>

#include <functional>

namespace murvane {

class HistoryModel;
class ZoneClock;

struct HistoryRow {
    bool header = false;
    // A header's day, title and summary.
    QDate day;
    QString title;
    QString summary;
    // A dictation.
    HistoryEntry entry;
    QString time;
    QString meta;
    bool first = false; // the first row under its header (or of the list): no divider above
    // Without headers (home): the day's title ("Yesterday", "Thu 12 Jun") on the first row of
    // each day before today, as the list's own header speaks only of today.
    QString dayLabel;

    friend bool operator==(const HistoryRow &, const HistoryRow &) = default;
};

class HistoryRowsModel : public ListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("App/Lists/HistoryModel.h")
    Q_PROPERTY(murvane::HistoryModel *history READ history WRITE setHistory NOTIFY historyChanged)
    // Day headers and search (the history page), or the newest `limit` dictations alone (home).
    Q_PROPERTY(bool grouped READ grouped WRITE setGrouped NOTIFY groupedChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY contentChanged)
    // The line shown instead of rows: the empty history's, or the search's without a match.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)
    // Why the history file could not be written; after a Clear-all that could not be written, it
    // says first that nothing was deleted, until the next change of the history.
    Q_PROPERTY(QString fileError READ fileError NOTIFY fileErrorChanged)

public:
    enum Roles {
        HeaderRole = Qt::UserRole + 1,
        TitleRole,
        SummaryRole,
        EntryIdRole,
        TextRole,
        RawTextRole, // empty when none
        HasRawRole,
        TimeRole,
        MetaRole,
        FirstRole,
        DayLabelRole,
    };

    using Clock = std::function<QDateTime()>;
    using ZoneSource = std::function<QTimeZone()>;

    explicit HistoryRowsModel(QObject *parent = nullptr);
    ~HistoryRowsModel() override;

    // For tests: the present moment and the local time zone.
    void setClock(Clock clock, ZoneSource zone);

    HistoryModel *history() const { return m_history; }
    void setHistory(HistoryModel *history);
    bool grouped() const { return m_grouped; }
    void setGrouped(bool grouped);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool historyEmpty() const;
    QString emptyText() const;
    QString fileError() const;

    const QList<HistoryRow> &rows() const { return m_rows; }

    // Ends an edit of a row: stores the draft unless it changes nothing; whether it stored.
    Q_INVOKABLE bool commitEdit(const QString &entryId, const QString &draft);
    // The text of an edit still open in a row, as typed: stored on its entry as commitEdit() would
    // if the row leaves the list first. An entry the history dropped meanwhile takes it along.
    Q_INVOKABLE void keepDraft(const QString &entryId, const QString &draft);
    // The entry's cleaned text onto the clipboard, replacing whatever was there.
    Q_INVOKABLE void copy(const QString &entryId);
    Q_INVOKABLE void remove(const QString &entryId);
    // Whether the history is now empty; a file that could not be written keeps every entry.
    Q_INVOKABLE bool clearAll();
    // The dictation row that stands at `place` once a row there went, or the last one before it:
    // where the keyboard focus goes from a row that left; -1 when no dictation is listed.
    Q_INVOKABLE int dictationRowNear(int place) const;
    // What a screen reader says for a row: its time and the head of its text.
    Q_INVOKABLE static QString spokenName(const QString &time, const QString &text);
    // Builds the rows again for the present moment and time zone (a new day, a zone change).
    Q_INVOKABLE void refresh();

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void historyChanged();
    void groupedChanged();
    void limitChanged();
    void queryChanged();
    void contentChanged();
    void fileErrorChanged();

private:
    // What a row shows of an entry and how the search sees it, made once per entry and zone and
    // shared by every rows model.
    struct Derived;
    struct DerivedCache;
    static DerivedCache &derivedCache();
    // A day header's texts and what they were made from.
    struct DayHeader {
        qsizetype count = 0;
        qsizetype words = 0;
        QDate today;
        QString title;
        QString summary;
    };

    const HistoryEntry *find(const QUuid &id) const;
    Derived &derived(const HistoryEntry &entry, ZoneClock &clock);
    bool matches(const HistoryEntry &entry, Derived &derived, const QString &foldedQuery);
    void rebuild();
    QList<HistoryRow> build();
    void forgetFailedClear();
    // The rows from `first` to `last` are about to go: their open edits are stored once the rows
    // are applied.
    void leaving(qsizetype first, qsizetype last);
    // Stores the open edits of rows that went.
    void storeDraftsLeft();
    // Turns the rows into `next` matching them by day and entry: rows that stay are changed in
    // place, never removed and inserted again, and a row never changes to another day or entry.
    void apply(const QList<HistoryRow> &next);

    HistoryModel *m_history = nullptr; // outlives the views
    bool m_grouped = true;
    int m_limit = 0;
    QString m_query;
    Clock m_clock;
    ZoneSource m_zone;
    QList<HistoryRow> m_rows;
    bool m_matchesNothing = false;
    // The last write was a Clear-all that failed.
    bool m_clearFailed = false;
    bool m_announcedEmpty = true;
    QString m_announcedText = QStringLiteral("Your dictations will appear here.");
    bool m_complete = true; // a view's model builds once all its properties are set
    // Open edits by entry, and those whose rows went in the build under way.
    QHash<QUuid, QString> m_drafts;
    QList<QUuid> m_draftsLeft;
    // A build is under way: a change of the history meanwhile (a draft stored, or an edit ended
    // by a row's delegate going) asks for one more build once it is done.
    bool m_building = false;
    bool m_buildAgain = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace murvane
