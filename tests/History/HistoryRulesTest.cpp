/*
 * Tests the history rules. CueFormatter supplies the time of day, day headers, summaries, lengths,
 * meta lines and spoken names, and CueGrouping groups entries by day in a time zone. CueSearch
 * folds and filters text, and CueEditor::outcome decides whether an edit is saved. Moments are
 * built as wall-clock times in Europe/Berlin through local, entries through entry with a fresh
 * UUID, and texts reduces result lists to their texts so order can be compared.
 */
#include "History/HistoryRules.h"

#include "testlib/HistorySamples.h"

#include <QTest>
#include <QTimeZone>

using namespace murvane;
using namespace Qt::StringLiterals;

namespace {

// The default zone for local. It moves its clocks forward on 30 March 2025, the day the
// spring-change rows use.
const QTimeZone berlin("Europe/Berlin");

// "yyyy-MM-ddTHH:mm" as wall-clock time in the zone.
QDateTime local(const QString &text, const QTimeZone &zone = berlin)
{
    return test::wallClock(text, zone);
}

// Unless a test passes them, entries are stamped 10:00 on 14 June 2025 in Berlin and have no raw
// text and no duration. The initializer's field order is id, text, createdAt, duration, raw.
HistoryEntry entry(const QString &text, std::optional<QString> raw = std::nullopt,
                   const QDateTime &createdAt = local(QStringLiteral("2025-06-14T10:00")),
                   std::optional<double> duration = std::nullopt)
{
    return HistoryEntry{QUuid::createUuid(), text, createdAt, duration, std::move(raw)};
}

QStringList texts(const QList<HistoryEntry> &entries)
{
    QStringList list;
    for (const HistoryEntry &e : entries)
        list.append(e.text);
    return list;
}

} // namespace

class HistoryRulesTest : public QObject {
    Q_OBJECT

private slots:
    // 21:05 in Berlin in summer is UTC+2, or 19:05 UTC. New York in summer is UTC−4, which gives
    // 15:05.
    void timeOfDayIsTwentyFourHourInTheZone()
    {
        const QDateTime evening = local(QStringLiteral("2025-06-14T21:05"));
        QCOMPARE(CueFormatter::timeOfDay(evening, berlin), QStringLiteral("21:05"));
        // The same moment read after travelling west: the row follows the zone now in use.
        QCOMPARE(CueFormatter::timeOfDay(evening, QTimeZone("America/New_York")), QStringLiteral("15:05"));
    }

    // Each row gives a moment in the day, the current moment and the expected header. The day's
    // start is found with startOfDay in Berlin.
    void dayHeader_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("title");
        QTest::newRow("same day") << "2025-06-14T00:00" << "2025-06-14T23:59" << "Today";
        QTest::newRow("previous day") << "2025-06-13T23:50" << "2025-06-14T10:00" << "Yesterday";
        // Five minutes apart is still "Yesterday", because days are counted by the calendar, not
        // by 24-hour spans.
        QTest::newRow("just after midnight") << "2025-06-13T23:58" << "2025-06-14T00:03" << "Yesterday";
        QTest::newRow("two days back") << "2025-06-12T09:00" << "2025-06-14T10:00" << "Thu 12 Jun";
        QTest::newRow("earlier year, no year shown") << "2024-12-28T09:00" << "2025-06-14T10:00" << "Sat 28 Dec";
        // 30 March 2025 has only 23 hours in Berlin, and the day count must still give
        // "Yesterday".
        QTest::newRow("yesterday across the spring change") << "2025-03-29T23:30" << "2025-03-30T00:30" << "Yesterday";
    }
    void dayHeader()
    {
        QFETCH(QString, day);
        QFETCH(QString, now);
        QFETCH(QString, title);
        const QDateTime start = CueGrouping::startOfDay(local(day), berlin);
        QCOMPARE(CueFormatter::dayHeader(start, local(now), berlin), title);
    }

    // Each row gives entry texts and the expected summary. Counts take the singular at one and
    // have no thousands separator: 1500 "w " words plus "a b c d" make 1504.
    void summaryAndMeta_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << QStringList{} << "0 dictations · 0 words";
        QTest::newRow("one word") << QStringList{"hello"} << "1 dictation · 1 word";
        QTest::newRow("no grouping of thousands") << QStringList{QStringLiteral("w ").repeated(1500), "a b c d"}
                                                  << "2 dictations · 1504 words";
    }
    void summaryAndMeta()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, summary);
        QList<HistoryEntry> entries;
        for (const QString &text : texts)
            entries.append(entry(text));
        QCOMPARE(CueFormatter::daySummary(entries), summary);
    }

    // Durations are rounded to whole seconds and shown as m:ss with no hour field. 0.3 s, below
    // half a second, gives no text, while 0.5 s rounds up to 0:01 and 59.5 s to 1:00. 3725 s is 62
    // × 60 + 5, which gives 62:05. Negative, NaN, infinite and huge values give no text.
    void length_data()
    {
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::addColumn<std::optional<QString>>("text");
        const std::optional<QString> none;
        QTest::newRow("none") << std::optional<double>() << none;
        QTest::newRow("0.3 s") << std::optional(0.3) << none;
        QTest::newRow("0.5 s rounds up") << std::optional(0.5) << std::optional<QString>("0:01");
        QTest::newRow("42 s") << std::optional(42.0) << std::optional<QString>("0:42");
        QTest::newRow("59.5 s") << std::optional(59.5) << std::optional<QString>("1:00");
        QTest::newRow("61.2 s") << std::optional(61.2) << std::optional<QString>("1:01");
        QTest::newRow("hours stay minutes") << std::optional(3725.0) << std::optional<QString>("62:05");
        QTest::newRow("negative") << std::optional(-5.0) << none;
        QTest::newRow("not a number") << std::optional(std::numeric_limits<double>::quiet_NaN()) << none;
        QTest::newRow("infinite") << std::optional(std::numeric_limits<double>::infinity()) << none;
        QTest::newRow("beyond 64 bits") << std::optional(1e300) << none;
    }
    void length()
    {
        QFETCH(std::optional<double>, seconds);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(CueFormatter::length(seconds), text);
    }

    // The length, when there is one, comes before the word count with " · " between them.
    void meta_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<QString>("meta");
        QTest::newRow("one word, no duration") << "hello" << std::optional<double>() << "1 word";
        QTest::newRow("under half a second") << "hello" << std::optional(0.3) << "1 word";
        // 90.5 s rounds to 91 s, which gives 1:31.
        QTest::newRow("with a length") << "hello" << std::optional(90.5) << "1:31 · 1 word";
        QTest::newRow("many words") << QStringLiteral("w ").repeated(96) << std::optional(42.0) << "0:42 · 96 words";
        QTest::newRow("empty text") << "" << std::optional<double>() << "0 words";
    }
    void meta()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, duration);
        QFETCH(QString, meta);
        QCOMPARE(CueFormatter::meta(entry(text, std::nullopt, local(QStringLiteral("2025-06-14T10:00")), duration)), meta);
    }

    void groupingByDay()
    {
        QVERIFY(CueGrouping::byDay({}, berlin).isEmpty());
        // Entries are given out of time order and across two years, plus two on Berlin's short
        // spring day.
        const QList<HistoryEntry> entries{
            entry("ten", {}, local("2025-03-03T10:00")),        entry("nine", {}, local("2025-03-03T09:00")),
            entry("eleven", {}, local("2025-03-03T11:00")),     entry("last year", {}, local("2024-03-03T12:00")),
            entry("after the change", {}, local("2025-03-30T23:30")),
            entry("before the change", {}, local("2025-03-30T00:30")),
        };
        const QList<DayGroup> groups = CueGrouping::byDay(entries, berlin);
        // Groups come newest day first, while entries inside a day keep the order they were given
        // in.
        QCOMPARE(groups.size(), 3);
        // The short spring day is one group; a day keeps the input order.
        QCOMPARE(texts(groups[0].items), (QStringList{"after the change", "before the change"}));
        // A group's day is the start of that day in the zone.
        QCOMPARE(groups[0].day, local("2025-03-30T00:00"));
        QCOMPARE(texts(groups[1].items), (QStringList{"ten", "nine", "eleven"}));
        QCOMPARE(texts(groups[2].items), QStringList{"last year"});
        // The two 3 March groups fall on different weekdays, which shows that different years are
        // kept apart even though the header omits the year.
        QCOMPARE(CueFormatter::dayHeader(groups[1].day, local("2025-06-14T10:00"), berlin), QStringLiteral("Mon 3 Mar"));
        QCOMPARE(CueFormatter::dayHeader(groups[2].day, local("2025-06-14T10:00"), berlin), QStringLiteral("Sun 3 Mar"));
    }

    void groupingFollowsTheZone()
    {
        // 23:30 in Berlin is the same day in New York; 00:30 in Berlin is the day before there.
        const QList<HistoryEntry> entries{entry("a", {}, local("2025-06-14T23:30")), entry("b", {}, local("2025-06-14T00:30"))};
        QCOMPARE(CueGrouping::byDay(entries, berlin).size(), 1);
        // In New York the entries are 17:30 on the 14th and 18:30 on the 13th, which makes two
        // groups.
        QCOMPARE(CueGrouping::byDay(entries, QTimeZone("America/New_York")).size(), 2);
    }

    // Each row gives a query and the texts of the matching entries. An empty or blank-only query
    // returns every entry in its original order. The raw text is searched too, so "umm" finds
    // "Hello world" and "naive" finds "tidy" through its raw "Naïve".
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty") << "" << QStringList{"Meet at the CAFE", "Hello world", "line\nbreak", "tidy"};
        QTest::newRow("blanks and tabs only") << " \t  " << QStringList{"Meet at the CAFE", "Hello world", "line\nbreak", "tidy"};
        QTest::newRow("case and accents ignored, blanks trimmed") << " café " << QStringList{"Meet at the CAFE"};
        QTest::newRow("accented text, plain query") << "naive" << QStringList{"tidy"};
        QTest::newRow("inner blank is part of the query") << "o w" << QStringList{"Hello world"};
        // The query is matched as one string, not split into words, so "hello there" finds
        // nothing.
        QTest::newRow("words not split") << "hello there" << QStringList{};
        QTest::newRow("line break kept") << "\nbreak" << QStringList{"line\nbreak"};
        // Trimming removes blanks and tabs but keeps line breaks, so "e\n" must match across the
        // break in "line\nbreak".
        QTest::newRow("line break is not a blank") << "e\n" << QStringList{"line\nbreak"};
        QTest::newRow("raw text matches") << "umm" << QStringList{"Hello world"};
        QTest::newRow("no match") << "dog" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const QList<HistoryEntry> entries{entry("Meet at the CAFE"), entry("Hello world", QStringLiteral("umm hello world")),
                                          entry("line\nbreak"), entry("tidy", QStringLiteral("a Naïve draft"))};
        QCOMPARE(texts(CueSearch::filter(entries, query)), found);
    }

    // spokenName puts the time and ", " in front of a single-line text limited to 100 characters.
    // long100 is four blocks of 19 "x" plus " word", 24 characters each or 96 in all, followed by
    // " tail end", for 105 characters. Keeping " tail" would reach 101, so the cut falls at 96 and
    // "…" is added.
    void spokenName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken");
        const QString long100 = QString(19, QLatin1Char('x')).append(QStringLiteral(" word")).repeated(4)
                                    .append(QStringLiteral(" tail end"));
        QTest::newRow("short text as it is") << u"Send Alex the slides."_s << u"10:42, Send Alex the slides."_s;
        QTest::newRow("lines and blanks become one line") << u"  First line\n\nsecond\tline "_s
                                                          << u"10:42, First line second line"_s;
        QTest::newRow("exactly the limit") << QString(100, QLatin1Char('a')) << u"10:42, "_s + QString(100, QLatin1Char('a'));
        QTest::newRow("long text cut at a word's end") << long100 << u"10:42, "_s + long100.left(96) + u"…"_s;
        // A word with no blank within the limit is cut at exactly 100 characters.
        QTest::newRow("one endless word cut at the limit") << QString(2000, QLatin1Char('z'))
                                                           << u"10:42, "_s + QString(100, QLatin1Char('z')) + u"…"_s;
        // Each thumb with its skin-tone modifier counts as one character: 100 of them, 400 UTF-16
        // units, are kept whole.
        QTest::newRow("never inside a character") << u"👍🏽"_s.repeated(120) << u"10:42, "_s + u"👍🏽"_s.repeated(100) + u"…"_s;
    }
    void spokenName()
    {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        QCOMPARE(CueFormatter::spokenName(u"10:42"_s, text), spoken);
    }

    // Korean is searched by whole syllables, whichever way the text spells them.
    void hangulSyllables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        // "하" is not found inside "한", because folding keeps whole syllables rather than splitting
        // them into jamo.
        QTest::newRow("a syllable is not inside a longer one") << u"한국 여행"_s << u"하"_s << false;
        QTest::newRow("the same syllable") << u"한국 여행"_s << u"한"_s << true;
        QTest::newRow("a syllable run") << u"한국 여행"_s << u"국 여"_s << true;
        // The conjoining jamo in the text are composed to the same syllables as the query.
        QTest::newRow("spelled as jamo in the text") << u"\u1112\u1161\u11AB\u1100\u116E\u11A8"_s << u"한국"_s << true;
        QTest::newRow("spelled as jamo, shorter syllable") << u"\u1112\u1161\u11AB"_s << u"하"_s << false;
        QTest::newRow("spelled as jamo in the query") << u"한국"_s << u"\u1112\u1161\u11AB"_s << true;
        QTest::newRow("Latin beside Hangul keeps folding") << u"Café 한국"_s << u"cafe 한"_s << true;
    }
    void hangulSyllables()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(CueSearch::contains(CueSearch::folded(text), CueSearch::folded(query)), found);
    }

    // outcome gives nothing to save when the trimmed edit is empty, equals the stored text, or is
    // canonically equal to it. Otherwise it gives the trimmed edit.
    void editOutcome_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<std::optional<QString>>("saved");
        const std::optional<QString> none;
        QTest::newRow("unchanged") << "Hello there" << "Hello there" << none;
        QTest::newRow("blanks and line breaks added") << "Hello there" << " \nHello there \n" << none;
        QTest::newRow("blanks only") << "Hello there" << "  \n " << none;
        QTest::newRow("emptied") << "Hello there" << "" << none;
        QTest::newRow("comma and trailing blank") << "Hello there" << "Hello, there " << std::optional<QString>("Hello, there");
        // A precomposed é and an e followed by a combining acute are canonically equal, so no save
        // is made.
        QTest::newRow("canonically equal") << "caf\u00e9" << "cafe\u0301" << none;
        // The stored text has a leading blank and the trimmed edit does not, so the trimmed edit
        // is saved.
        QTest::newRow("stored blank removed") << " Hello" << "Hello" << std::optional<QString>("Hello");
        // Clicking in and out of a row whose stored text has blanks at its ends writes nothing.
        QTest::newRow("untouched draft with stored blanks") << " Hello " << " Hello " << none;
    }
    void editOutcome()
    {
        QFETCH(QString, original);
        QFETCH(QString, edited);
        QFETCH(std::optional<QString>, saved);
        // Compares the optional result directly, so "nothing to save" and "save this text" are
        // told apart.
        QCOMPARE(CueEditor::outcome(original, edited), saved);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(HistoryRulesTest)
#include "HistoryRulesTest.moc"
