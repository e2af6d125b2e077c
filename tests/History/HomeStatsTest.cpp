/*
 * Checks HomeStats, ReadoutSentence::format and DailyWordCounts against entries read as Berlin
 * wall-clock time, with now fixed at 2025-04-02T12:00. The figures table shows how one entry list
 * yields four values: overall words per minute, the change from last week to this week, the
 * time-saved text and this week's dictation count. timeSaved covers how minutes and hours are
 * rounded and written, format covers thousands grouping, and last30Days covers the daily buckets.
 * Every moment goes through local(), so entries, now and the zone handed to the code share one
 * calendar.
 */
#include "History/HomeStats.h"

#include "testlib/HistorySamples.h"

#include <QTest>
#include <QTimeZone>

using namespace murvane;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(const QString &text)
{
    return test::wallClock(text, berlin);
}

// With seconds left out the entry has no duration: it still counts as a dictation this week but
// adds nothing to words per minute or time saved, as the worked example row shows.
HistoryEntry entry(const QString &createdAt, int words, std::optional<double> seconds = std::nullopt)
{
    return test::entryOfWords(local(createdAt), words, seconds);
}

using Entries = QList<HistoryEntry>;

} // namespace

// Registers the optional type with Qt's meta-type system, which QTest::addColumn and QFETCH need
// for the wpm and delta columns.
Q_DECLARE_METATYPE(std::optional<qint64>)

class HomeStatsTest : public QObject {
    Q_OBJECT

private slots:
    // `now` is 2025-04-02T12:00 in Berlin: "this week" starts 2025-03-26T12:00, across the spring
    // change of 30 March, and "last week" 2025-03-19T12:00.
    void figures_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<std::optional<qint64>>("wpm");
        QTest::addColumn<std::optional<qint64>>("delta");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<qsizetype>("thisWeek");
        const std::optional<qint64> none;
        QTest::newRow("no entries") << Entries{} << none << none << "—" << qsizetype(0);
        QTest::newRow("no durations") << Entries{entry("2025-04-01T10:00", 100)} << none << none << "—" << qsizetype(1);
        // 100 words in 60 s is 100 wpm; typing would take 150 s, so 90 s (1.5 min) is saved, which
        // rounds to 2 min; with no entry last week the delta stays empty.
        QTest::newRow("timed this week only") << Entries{entry("2025-04-01T10:00", 100, 60)} << std::optional<qint64>(100)
                                              << none << "2 min" << qsizetype(1);
        // The wpm still uses the older entry, but time saved and the weekly count take only this
        // week, so they show a dash and 0.
        QTest::newRow("timed the week before only") << Entries{entry("2025-03-20T10:00", 100, 60)} << std::optional<qint64>(100)
                                                    << none << "—" << qsizetype(0);
        // 203 words in 2 minutes (101.5) against 492 in 5 minutes (98.4): 102 − 98.
        QTest::newRow("rounded before subtracting")
            << Entries{entry("2025-04-01T10:00", 203, 120), entry("2025-03-22T10:00", 492, 300)}
            << std::optional<qint64>(99) << std::optional<qint64>(4) << "3 min" << qsizetype(1);
        // Typing 10 words takes 15 s, less than the 60 s spoken, so the saving is negative and
        // shown as a dash rather than a negative time.
        QTest::newRow("slower than typing") << Entries{entry("2025-04-01T10:00", 10, 60)} << std::optional<qint64>(10)
                                            << none << "—" << qsizetype(1);
        // Worked example: 400 timed words in 120 s, an untimed entry adds nothing: 8 minutes.
        QTest::newRow("worked example")
            << Entries{entry("2025-04-01T10:00", 250, 70), entry("2025-04-01T11:00", 150, 50), entry("2025-04-01T12:00", 80)}
            << std::optional<qint64>(200) << none << "8 min" << qsizetype(3);
        // Exactly seven calendar days back (168 − 1 hours across the change) is this week.
        QTest::newRow("exactly seven days back") << Entries{entry("2025-03-26T12:00", 40, 40), entry("2025-03-26T11:59", 40, 40)}
                                                 << std::optional<qint64>(60) << std::optional<qint64>(0) << "—" << qsizetype(1);
    }
    void figures()
    {
        QFETCH(Entries, entries);
        QFETCH(std::optional<qint64>, wpm);
        QFETCH(std::optional<qint64>, delta);
        QFETCH(QString, saved);
        QFETCH(qsizetype, thisWeek);
        const HomeStats stats{entries, local("2025-04-02T12:00"), berlin};
        // wpm takes every timed entry whatever its week: in the rounded row 695 words in 420 s
        // give 99.3, shown as 99.
        QCOMPARE(stats.wpm(), wpm);
        QCOMPARE(stats.wpmDelta(), delta);
        QCOMPARE(stats.timeSavedText(), saved);
        QCOMPARE(stats.dictationsThisWeek(), thisWeek);
    }

    void timeSaved_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Typing takes 1.5 s a word; saved = (1.5 × words − seconds) ÷ 60.
        QTest::newRow("59.4 min") << 2400 << 36.0 << "59 min";
        // 2400 words take 3600 s to type; less 30 s that is 59.5 min, which rounds to 60 before
        // the unit is chosen, so it reads 1 h rather than 60 min.
        QTest::newRow("59.5 min") << 2400 << 30.0 << "1 h";
        // A tiny duration keeps the entry timed while taking almost nothing off: 7200 s less 0.001
        // s rounds to 120 min, written as 2 h with no minutes part.
        QTest::newRow("exactly 2 h") << 4800 << 0.001 << "2 h";
        // 5340 s less 0.001 s rounds to 89 min, then splits into one hour and the remaining 29
        // minutes.
        QTest::newRow("89 min") << 3560 << 0.001 << "1 h 29 min";
        // 30 s of typing less 29.9 s leaves 0.1 s, which rounds to 0 min and shows the same dash
        // as no saving.
        QTest::newRow("rounds to zero") << 20 << 29.9 << "—";
    }
    void timeSaved()
    {
        QFETCH(int, words);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        const HomeStats stats{{entry("2025-04-01T10:00", words, seconds)}, local("2025-04-02T12:00"), berlin};
        QCOMPARE(stats.timeSavedText(), text);
    }

    void format_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1234") << qint64(1234) << "1,234";
        QTest::newRow("1234567") << qint64(1234567) << "1,234,567";
        QTest::newRow("negative") << qint64(-1234) << "-1,234";
    }
    void format()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(ReadoutSentence::format(value), text);
    }

    void last30Days()
    {
        const QDateTime now = local("2025-04-02T12:00");
        // Only older entries: 30 zeros, oldest first, today last.
        QList<DayWords> points = DailyWordCounts::last30({entry("2025-02-21T10:00", 5)}, now, berlin);
        // One point per local day, today included, so 30 points reach back 29 days to 4 March.
        QCOMPARE(points.size(), 30);
        QCOMPARE(points.first().day, local("2025-03-04T00:00"));
        QCOMPARE(points.last().day, local("2025-04-02T00:00"));
        for (const DayWords &point : points)
            QCOMPARE(point.words, 0);

        // 03-03T23:59 falls a minute before the first day and lands in no point; the two 30 March
        // entries sit either side of that night's skipped hour.
        points = DailyWordCounts::last30({entry("2025-03-04T00:00", 3), entry("2025-03-03T23:59", 100),
                                          entry("2025-03-30T03:30", 4), entry("2025-03-30T01:30", 1),
                                          entry("2025-04-02T23:00", 7)},
                                         now, berlin);
        QCOMPARE(points.first().words, 3);        // midnight 29 days back counts on the first point
        QCOMPARE(points.at(26).words, 5);         // the 23-hour day holds both its entries
        QCOMPARE(points.at(26).day, local("2025-03-30T00:00"));
        QCOMPARE(points.last().words, 7);         // later today counts too
    }
};

QTEST_GUILESS_MAIN(HomeStatsTest)
#include "HomeStatsTest.moc"
