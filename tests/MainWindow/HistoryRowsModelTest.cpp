/*
 * Checks HistoryRowsModel, which turns a dictation history into rows of day headers and entries,
 * filtered by a search and, when ungrouped, cut to a limit. Each test builds an AppState over a
 * temporary home through AppStateFixture. It appends entries at fixed Berlin wall-clock times and
 * pins the model's clock and zone with setClock, so "Today" and "Yesterday" do not depend on when
 * the tests run. Several tests build a second, fresh model over the same history with the same
 * settings and require identical rows, so the live model's step-by-step updates must land where a
 * full rebuild would. Others go through the HistoryStore's file, the clipboard and the model's
 * signals.
 */
#include "MainWindow/HistoryRowsModel.h"
#include "MainWindow/HomePageModel.h"

#include "testlib/AppStateFixture.h"
#include "testlib/HistorySamples.h"
#include "testlib/HostileFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace murvane;
using namespace murvane::test;

namespace {

// The zone every helper and pinned clock uses unless a test passes another.
const QTimeZone berlin("Europe/Berlin");
const QTimeZone newYork("America/New_York");

// Reads a wall-clock text such as "2025-06-14T09:15" as that local time in the given zone, through
// test::wallClock.
QDateTime local(const QString &text, const QTimeZone &zone = berlin)
{
    return test::wallClock(text, zone);
}

// A history over a temporary home, dictated at the given Berlin times (oldest first).
struct History {
    History()
    {
        state = &fixture.make();
        // The model is attached before any dictation, so every later append reaches it as a change
        // to a list it already shows rather than at setHistory.
        model.setHistory(&state->history());
    }

    void dictate(const QString &at, const QString &text, const std::optional<QString> &raw = std::nullopt,
                 double seconds = 0)
    {
        // fixture.now is set first because the append stamps the entry with it; the rows then show
        // exactly the given time, e.g. "11:00".
        fixture.now = local(at);
        state->history().appendHistory(text, seconds, raw);
    }

    // "H:title|summary" or "E:time text meta" (with "*" for the first row under a header).
    QStringList rows() const
    {
        // Flattens the rows into strings so a whole list compares in one QCOMPARE. A header reads
        // like "H:Today|2 dictations · 4 words", and an entry like "E:*11:00 Coffee at noon 0:03 ·
        // 3 words", where meta holds the length and word count and "*" marks the row whose first
        // flag is set.
        QStringList list;
        for (const HistoryRow &row : model.rows()) {
            list.append(row.header ? QStringLiteral("H:%1|%2").arg(row.title, row.summary)
                                   : QStringLiteral("E:%1%2 %3 %4")
                                         .arg(row.first ? QStringLiteral("*") : QString(), row.time, row.entry.text, row.meta));
        }
        return list;
    }

    // Gives the id, without braces, of the first entry whose text matches; this is the form
    // remove, copy, commitEdit and keepDraft take. An unknown text gives an empty string.
    QString idOf(const QString &text) const
    {
        for (const HistoryEntry &entry : state->history().entries()) {
            if (entry.text == text)
                return entry.id.toString(QUuid::WithoutBraces);
        }
        return {};
    }

    // Members are destroyed in reverse order, so the model, which points at the fixture's history,
    // goes before the fixture that owns it.
    AppStateFixture fixture;
    // Owned by the fixture and valid for as long as this History lives.
    AppState *state = nullptr;
    HistoryRowsModel model;
    QTimeZone zone = berlin;
    QDateTime now = local(QStringLiteral("2025-06-14T12:00"));
};

// 500 dictations (the cap), "n0" at 09:00 on 14 June and each next one six hours earlier.
void writeFullHistory(AppStateFixture &fixture)
{
    QJsonArray full;
    // At 6 hours back per entry, n498 (2,988 hours back) and n499 (2,994) both fall on Sunday 9
    // February, and n497 falls on the 10th.
    const QDateTime start = local("2025-06-14T09:00");
    for (int i = 0; i < 500; ++i)
        full.append(HistoryEntry{QUuid::createUuid(), QStringLiteral("n%1").arg(i), start.addSecs(-3600LL * 6 * i),
                                 std::nullopt, std::nullopt}
                        .toJson());
    // The file is written before fixture.make(), so the AppState loads all 500 entries when it is
    // made and the tests start at the cap.
    fixture.writeFile(QStringLiteral("history.json"), QJsonDocument(full).toJson());
}

} // namespace

class HistoryRowsModelTest : public QObject {
    Q_OBJECT

private slots:
    // With now at noon on 14 June, the four dictations fall under Today, Yesterday and a dated
    // header, newest first within a day. The search is trimmed and accent-blind: "  cafe " finds
    // "Café" and also "Coffee at noon" through its raw text. That row still counts the 3 words of
    // its cleaned text, and its header counts only matching rows.
    void groupsByDayWithTheSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("emptyText");
        QTest::newRow("everything") << ""
                                    << QStringList{"H:Today|2 dictations · 4 words", "E:*11:00 Coffee at noon 0:03 · 3 words",
                                                   "E:09:15 Hello 1 word", "H:Yesterday|1 dictation · 2 words",
                                                   "E:*22:40 Late idea 2 words", "H:Thu 12 Jun|1 dictation · 1 word",
                                                   "E:*08:00 Café 1 word"}
                                    << "";
        QTest::newRow("headers count only the matches")
            << "  cafe " << QStringList{"H:Today|1 dictation · 3 words", "E:*11:00 Coffee at noon 0:03 · 3 words",
                                        "H:Thu 12 Jun|1 dictation · 1 word", "E:*08:00 Café 1 word"}
            << "";
        // No match leaves no rows, not even headers, and the empty text quotes the trimmed query.
        QTest::newRow("no match") << " dog\t" << QStringList{} << "No dictations match “dog”.";
    }
    void groupsByDayWithTheSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        QFETCH(QString, emptyText);
        History history;
        history.dictate("2025-06-12T08:00", "Café");
        history.dictate("2025-06-13T22:40", "Late idea");
        history.dictate("2025-06-14T09:15", "Hello");
        history.dictate("2025-06-14T11:00", "Coffee at noon", QStringLiteral("coffee at the cafe at noon"), 3.2);
        // The clock is pinned only after the dictations, so the expected headers hold only if
        // setClock regroups rows the model already has.
        history.model.setClock([] { return local("2025-06-14T12:00"); }, [] { return berlin; });
        history.model.setQuery(query);
        QCOMPARE(history.rows(), rows);
        QCOMPARE(history.model.emptyText(), emptyText);
        // historyEmpty looks at the history, not the filtered rows, so it stays false even when
        // the search hides everything.
        QVERIFY(!history.model.historyEmpty());
    }

    void emptyHistoryIgnoresTheSearch()
    {
        History history;
        // With nothing dictated the query is not quoted back: the empty text is the first-use
        // line, whatever the search.
        history.model.setQuery(QStringLiteral("dog"));
        QVERIFY(history.model.historyEmpty());
        QCOMPARE(history.model.emptyText(), QStringLiteral("Your dictations will appear here."));
        QCOMPARE(history.model.rowCount(), 0);
    }

    // A new dictation arrives as an insertion: the row being edited keeps its place in the model
    // (and so its delegate, text and focus); deleting a day's only entry removes its header.
    void rowsFollowChangesAsEdits()
    {
        History history;
        history.model.setClock([] { return local("2025-06-14T23:00"); }, [] { return berlin; });
        history.dictate("2025-06-13T10:00", "Yesterday's");
        history.dictate("2025-06-14T10:00", "Being edited");
        // With now at 23:00 on the 14th the rows are Today, "Being edited", Yesterday and
        // "Yesterday's", so index 1 is the entry row. The persistent index must follow that row
        // through later inserts.
        const QPersistentModelIndex edited = history.model.index(1);
        QCOMPARE(edited.data(HistoryRowsModel::TextRole).toString(), QStringLiteral("Being edited"));
        // Any rowsRemoved or modelReset during the append fails the test, so the new dictation
        // must come in through inserts alone.
        QSignalSpy removed(&history.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&history.model, &QAbstractItemModel::modelReset);

        history.dictate("2025-06-14T11:00", "Fresh");
        QVERIFY(removed.isEmpty());
        QVERIFY(reset.isEmpty());
        QVERIFY(edited.isValid());
        QCOMPARE(edited.data(HistoryRowsModel::TextRole).toString(), QStringLiteral("Being edited"));
        // Today now counts "Being edited" (2 words) and "Fresh" (1 word): 2 dictations, 3 words.
        // "Fresh" at 11:00 sorts above the 10:00 row and takes the first flag.
        QCOMPARE(history.rows().first(), QStringLiteral("H:Today|2 dictations · 3 words"));
        QCOMPARE(history.rows().at(1), QStringLiteral("E:*11:00 Fresh 1 word"));

        // "Yesterday's" was alone on the 13th, so removing it drops its header too, and four rows
        // become Today and its two entries.
        history.model.remove(history.idOf(QStringLiteral("Yesterday's")));
        QCOMPARE(history.rows().size(), 3);
        QVERIFY(!history.rows().join(' ').contains(QStringLiteral("Yesterday")));
    }

    // A row stands for one day or one entry for its whole life: whatever the searches do, a row
    // that survives still shows the day or the dictation it showed (so an expanded "Heard" or an
    // edit stays with its own dictation), and the rows end up as a fresh build would make them.
    void aRowKeepsItsEntryAcrossSearches()
    {
        History history;
        history.model.setClock([] { return local("2025-06-14T23:00"); }, [] { return berlin; });
        history.dictate("2025-06-13T09:00", "apple one");
        history.dictate("2025-06-13T10:00", "banana split");
        history.dictate("2025-06-14T09:00", "apple two");
        history.dictate("2025-06-14T10:00", "orange");
        history.dictate("2025-06-14T11:00", "banana bread");
        const auto keyOf = [](const QModelIndex &index) {
            return index.data(HistoryRowsModel::HeaderRole).toBool() ? index.data(HistoryRowsModel::TitleRole).toString()
                                                                     : index.data(HistoryRowsModel::EntryIdRole).toString();
        };
        // The queries narrow, widen, clear and overlap, and end on "" so the list returns to full;
        // each step is checked against the rows just before it.
        for (const char *query : {"apple", "banana", "", "an", "apple two", "orange", "e", ""}) {
            // Before each search, every row is recorded both as a persistent index and as its key:
            // the title for a header, the entry id for an entry.
            QList<QPersistentModelIndex> rows;
            QStringList keys;
            for (int i = 0; i < history.model.rowCount(); ++i) {
                rows.append(history.model.index(i));
                keys.append(keyOf(history.model.index(i)));
            }
            history.model.setQuery(QString::fromUtf8(query));
            for (qsizetype i = 0; i < rows.size(); ++i) {
                // A row the search removed goes invalid and is skipped, and any row still valid
                // must show the same day or dictation as before.
                if (rows.at(i).isValid())
                    QCOMPARE(keyOf(rows.at(i)), keys.at(i));
            }
            HistoryRowsModel fresh;
            fresh.setClock([] { return local("2025-06-14T23:00"); }, [] { return berlin; });
            // The fresh model gets its query before its history, so it builds the filtered rows in
            // one go; the live model must match it after every step.
            fresh.setQuery(QString::fromUtf8(query));
            fresh.setHistory(&history.state->history());
            QCOMPARE(history.model.rows(), fresh.rows());
        }
    }

    // After travelling west the same entries read in the new zone, headers and rows alike.
    void aZoneChangeMovesHeadersAndRowsTogether()
    {
        History history;
        QTimeZone zone = berlin;
        // The zone is captured by reference and read each time the model asks, so changing the
        // local variable and calling refresh moves the model to New York.
        history.model.setClock([] { return local("2025-06-14T12:00"); }, [&zone] { return zone; });
        history.dictate("2025-06-14T01:30", "Early");
        QCOMPARE(history.rows(), (QStringList{"H:Today|1 dictation · 1 word", "E:*01:30 Early 1 word"}));
        // 01:30 on 14 June in Berlin (UTC+2) is 19:30 on the 13th in New York (UTC−4), while noon
        // in Berlin is 06:00 on the 14th there. So the entry moves under Yesterday and reads
        // 19:30.
        zone = newYork;
        history.model.refresh();
        QCOMPARE(history.rows(), (QStringList{"H:Yesterday|1 dictation · 1 word", "E:*19:30 Early 1 word"}));
    }

    // These rows fix commitEdit's rules. A changed draft is stored with its trailing blank dropped
    // and returns true, and an empty draft is refused. A draft differing only by surrounding
    // blanks saves nothing, and stored blanks survive an untouched edit.
    void commitEdit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("after");
        QTest::newRow("changed") << "Hello there" << "Hello, there " << true << "Hello, there";
        QTest::newRow("emptied") << "Hello there" << "" << false << "Hello there";
        QTest::newRow("blanks added") << "Hello there" << "\nHello there  " << false << "Hello there";
        QTest::newRow("untouched with stored blanks") << "Hello there " << "Hello there " << false << "Hello there ";
    }
    void commitEdit()
    {
        QFETCH(QString, stored);
        QFETCH(QString, draft);
        QFETCH(bool, saved);
        QFETCH(QString, after);
        History history;
        history.dictate("2025-06-14T10:00", stored);
        // The file as written once the store's queue is drained, before and after.
        HistoryStore &store = history.fixture.lists->historyStore();
        // Flushing drains the store's write queue, so fileBefore is what is really on disk before
        // the edit.
        QVERIFY(store.flush());
        const QByteArray fileBefore = history.fixture.readFile(QStringLiteral("history.json"));
        QCOMPARE(history.model.commitEdit(history.idOf(stored), draft), saved);
        QCOMPARE(history.state->history().entries().first().text, after);
        // After a second flush any write the commit queued is in the file, so for a refused commit
        // unchanged bytes show it queued none.
        QVERIFY(store.flush());
        if (!saved)
            QCOMPARE(history.fixture.readFile(QStringLiteral("history.json")), fileBefore);
    }

    void copyPutsTheCleanedTextOnTheClipboard()
    {
        History history;
        history.dictate("2025-06-14T10:00", "Clean text", QStringLiteral("uh clean text"));
        // The clipboard is seeded first so a copy that did nothing cannot pass; the expected text
        // is the cleaned one, not the raw "uh clean text".
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        history.model.copy(history.idOf(QStringLiteral("Clean text")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Clean text"));
    }

    void clearAllThatCannotWriteKeepsTheRows_data() { addWriteBlockerRows(); }
    void clearAllThatCannotWriteKeepsTheRows()
    {
        // Rows come from addWriteBlockerRows; when writeBlockerRow yields nothing for the current
        // row, the test is skipped with rootSkipReason.
        const auto blocker = writeBlockerRow();
        if (!blocker)
            QSKIP(rootSkipReason);
        History history;
        // The spy exists before anything happens, so it sees every change to fileError.
        QSignalSpy errorChanged(&history.model, &HistoryRowsModel::fileErrorChanged);
        // The blocker is planted on history.json before the dictation, so from here on the store
        // cannot write the file.
        QVERIFY(plant(*blocker, history.fixture.path(QStringLiteral("history.json"))));
        history.dictate("2025-06-14T10:00", "Keep me");

        QVERIFY(!history.model.clearAll());
        // Two rows, the Today header and "Keep me": a Clear-all that cannot write leaves the list
        // whole.
        QCOMPARE(history.model.rowCount(), 2);
        QVERIFY(!errorChanged.isEmpty());
        QVERIFY(history.model.fileError().startsWith(QStringLiteral("Nothing was deleted. ")));
        QVERIFY(history.model.fileError().contains(QStringLiteral("history.json")));

        // A later write that fails is not the Clear-all's failure.
        history.dictate("2025-06-14T10:05", "Also kept");
        // Polled because the failed write from this append may surface after the call returns; the
        // new message names the file but lacks the Clear-all prefix.
        QTRY_VERIFY(history.model.fileError().contains(QStringLiteral("history.json")));
        QVERIFY(!history.model.fileError().startsWith(QStringLiteral("Nothing was deleted.")));

        QVERIFY(remove(*blocker, history.fixture.path(QStringLiteral("history.json"))));
        // With the blocker gone the clear succeeds, empties the list and clears the error.
        QVERIFY(history.model.clearAll());
        QCOMPARE(history.model.rowCount(), 0);
        QVERIFY(history.model.fileError().isEmpty());
    }

    // An edit still open when its row leaves the list is stored on its entry, as ending it would;
    // one that ended first (Escape put the text back) is not stored again.
    void anOpenEditOutlivesItsRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a dictation pushes it past the recent list's limit") << "limit" << "apple one!";
        QTest::newRow("the search no longer finds it") << "search" << "apple one!";
        QTest::newRow("ended before its row went") << "ended" << "apple one";
    }
    void anOpenEditOutlivesItsRow()
    {
        QFETCH(QString, how);
        QFETCH(QString, stored);
        History history;
        const auto clock = [] { return local("2025-06-14T12:00"); };
        history.model.setClock(clock, [] { return berlin; });
        history.dictate("2025-06-14T09:00", "apple one");
        history.dictate("2025-06-14T10:00", "banana");
        // In the search case only "apple one" is shown. Otherwise the list is ungrouped with a
        // limit of two and holds banana and "apple one".
        if (how == "search") {
            history.model.setQuery(QStringLiteral("apple"));
        } else {
            history.model.setGrouped(false);
            history.model.setLimit(2);
        }
        const QString id = history.idOf(QStringLiteral("apple one"));
        // The first keepDraft opens an edit with the text unchanged, and the second records the
        // draft "apple one!" that must outlive the row.
        history.model.keepDraft(id, QStringLiteral("apple one"));
        history.model.keepDraft(id, QStringLiteral("apple one!"));
        if (how == "ended")
            QVERIFY(!history.model.commitEdit(id, QStringLiteral("apple one")));

        // A banana query no longer finds "apple one", and "cherry" pushes it past the limit of
        // two; either way its row leaves while the edit is open.
        if (how == "search")
            history.model.setQuery(QStringLiteral("banana"));
        else
            history.dictate("2025-06-14T11:00", "cherry");
        // entries() is newest first, so last() is "apple one"; it carries the draft unless the
        // edit had ended.
        QCOMPARE(history.state->history().entries().last().text, stored);
        HistoryRowsModel fresh;
        fresh.setClock(clock, [] { return berlin; });
        // The fresh model copies grouping, limit and query from the live one, so its rows are what
        // a rebuild in that state gives.
        fresh.setGrouped(history.model.grouped());
        fresh.setLimit(history.model.limit());
        fresh.setQuery(history.model.query());
        fresh.setHistory(&history.state->history());
        QCOMPARE(history.model.rows(), fresh.rows());
        QVERIFY(!history.rows().join(' ').contains(QStringLiteral("apple")));
    }

    // The history's cap takes out the oldest entry while its row has an edit open: the edit goes
    // with it, and every other entry and row is as it would be.
    void anOpenEditGoesWithTheEntryTheCapDrops()
    {
        AppStateFixture fixture;
        writeFullHistory(fixture);
        AppState &state = fixture.make();
        HistoryRowsModel pages;
        pages.setClock([] { return local("2025-06-14T12:00"); }, [] { return berlin; });
        pages.setHistory(&state.history());
        // The AppState started with 500 entries, so last() is n499, the oldest, and the edit
        // opened on it is the one the cap will drop.
        const HistoryEntry oldest = state.history().entries().last();
        pages.keepDraft(oldest.id.toString(QUuid::WithoutBraces), QStringLiteral("n499 edited"));

        fixture.now = local("2025-06-14T11:00");
        // At 11:00, after n0's 09:00, "fresh words" becomes the newest entry; the count stays 500
        // because n499 leaves.
        state.history().appendHistory(QStringLiteral("fresh words"), 0, std::nullopt);
        QCOMPARE(state.history().entries().size(), 500);
        QCOMPARE(state.history().entries().last().text, QStringLiteral("n498"));
        // No remaining entry may carry n499's id or its draft.
        for (const HistoryEntry &entry : state.history().entries())
            QVERIFY(entry.id != oldest.id && !entry.text.contains(QStringLiteral("edited")));
        QCOMPARE(pages.rows().last().entry.text, QStringLiteral("n498"));
        // Row 0 is the Today header, so row 1 is the newest entry.
        QCOMPARE(pages.rows().at(1).entry.text, QStringLiteral("fresh words"));
    }

    // At the cap a dictation takes out the oldest entry and puts the new one in: both lists end
    // up showing exactly that, headers included.
    void aDictationAtTheCapReplacesTheOldest()
    {
        AppStateFixture fixture;
        writeFullHistory(fixture);
        AppState &state = fixture.make();
        HistoryRowsModel pages;
        pages.setClock([] { return local("2025-06-14T12:00"); }, [] { return berlin; });
        pages.setHistory(&state.history());
        HistoryRowsModel recent;
        // A second model over the same history acts as the recent list: no headers, three rows.
        recent.setGrouped(false);
        recent.setLimit(3);
        recent.setHistory(&state.history());
        HomePageModel home;
        home.setClock([] { return local("2025-06-14T12:00"); }, [] { return berlin; });
        home.setAppState(&state);
        QCOMPARE(pages.rows().last().entry.text, QStringLiteral("n499"));

        fixture.now = local("2025-06-14T11:00");
        state.history().appendHistory(QStringLiteral("fresh words"), 0, std::nullopt);
        QCOMPARE(state.history().entries().size(), 500);
        QCOMPARE(pages.rows().at(0).title, QStringLiteral("Today"));
        // Today holds "fresh words" (11:00, 2 words), n0 (09:00) and n1 (03:00), one word each,
        // for 3 dictations and 4 words; n2 falls at 21:00 on the 13th.
        QCOMPARE(pages.rows().at(0).summary, QStringLiteral("3 dictations · 4 words"));
        QCOMPARE(pages.rows().at(1).entry.text, QStringLiteral("fresh words"));
        QVERIFY(pages.rows().at(1).first);
        QVERIFY(!pages.rows().at(2).first);
        QCOMPARE(pages.rows().last().entry.text, QStringLiteral("n498"));
        // Before the append, 9 February held n498 and n499; with n499 gone, that header, second to
        // last, must be recounted to one dictation.
        QCOMPARE(pages.rows().at(pages.rowCount() - 2).title, QStringLiteral("Sun 9 Feb"));
        QCOMPARE(pages.rows().at(pages.rowCount() - 2).summary, QStringLiteral("1 dictation · 1 word"));
        QCOMPARE(recent.rowCount(), 3);
        QCOMPARE(recent.rows().at(0).entry.text, QStringLiteral("fresh words"));
        // The recent list shows "fresh words", n0 and n1.
        QCOMPARE(recent.rows().at(2).entry.text, QStringLiteral("n1"));
        // The home page reads the same history, so its Today summary moves with the list.
        QCOMPARE(home.todaySummary(), QStringLiteral("Today · 3 dictations · 4 words"));
    }

    // The recent list has no day headers: a row from a day before today carries that day, once
    // per day, so its time does not read as today's.
    void recentRowsNameTheDaysBeforeToday()
    {
        History history;
        history.model.setGrouped(false);
        history.model.setClock([] { return local("2025-06-14T12:00"); }, [] { return berlin; });
        history.dictate("2025-06-12T08:00", "Older");
        history.dictate("2025-06-13T21:00", "Late");
        history.dictate("2025-06-13T22:40", "Later");
        history.dictate("2025-06-14T09:15", "Today's");
        QStringList labels;
        for (const HistoryRow &row : history.model.rows())
            labels.append(row.dayLabel);
        // Newest first: "Today's" is today and gets no label, "Later" is the first row from the
        // 13th and reads Yesterday, "Late" shares that day and gets none, and "Older" reads its
        // date.
        QCOMPARE(labels, (QStringList{"", "Yesterday", "", "Thu 12 Jun"}));
    }

    void recentListTakesTheNewestTwenty()
    {
        History history;
        history.model.setGrouped(false);
        history.model.setLimit(20);
        // n0 to n24 at 10:00 to 10:24, one minute apart, with minutes padded to two digits.
        for (int i = 0; i < 25; ++i)
            history.dictate(QStringLiteral("2025-06-14T10:%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("n%1").arg(i));
        QCOMPARE(history.model.rowCount(), 20);
        QCOMPARE(history.model.rows().first().entry.text, QStringLiteral("n24"));
        // The newest twenty are n24 down to n5, so n0 to n4 fall outside the limit.
        QCOMPARE(history.model.rows().last().entry.text, QStringLiteral("n5"));
        QVERIFY(history.model.rows().first().first);
        // Without headers only the top row carries the first flag.
        QVERIFY(!history.model.rows().at(1).first);
    }
};

// QTEST_MAIN supplies main() and the application object the clipboard test needs; the .moc include
// is required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(HistoryRowsModelTest)
#include "HistoryRowsModelTest.moc"
