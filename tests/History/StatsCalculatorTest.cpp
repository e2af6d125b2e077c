/*
 * Checks StatsCalculator's word splitting and three figures it derives from history entries, a now
 * and a time zone. words and wordCount split text on Unicode whitespace. wordsThisWeek sums the
 * words of entries from the same wall-clock time seven calendar days back onward. dayStreak counts
 * consecutive local days with entries, ending today or yesterday. averageWPM divides timed words
 * by timed minutes. The week and streak rows give moments as wall-clock text in a named zone, so
 * their limits are checked across daylight-saving changes.
 */
#include "History/StatsCalculator.h"

#include "testlib/HistorySamples.h"

#include <QTest>
#include <QTimeZone>

using namespace murvane;

namespace {

// "yyyy-MM-ddTHH:mm[:ss]" read as wall-clock time in the zone.
QDateTime local(const QString &text, const QTimeZone &zone)
{
    return test::wallClock(text, zone);
}

// Each entry gets a fresh id; the default text is one word, so in the week table the expected
// total equals the number of entries inside the window, and a left-out duration makes the entry
// untimed.
HistoryEntry entry(const QDateTime &createdAt, const QString &text = QStringLiteral("word"),
                   std::optional<double> durationSeconds = std::nullopt)
{
    return HistoryEntry{QUuid::createUuid(), text, createdAt, durationSeconds, std::nullopt};
}

// Gives count one-letter words and a trailing space, e.g. words(3) is "w w w ", which splits into
// 3 words.
QString words(int count)
{
    return QStringLiteral("w ").repeated(count);
}

} // namespace

class StatsCalculatorTest : public QObject {
    Q_OBJECT

private slots:
    void wordCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList{};
        // Text of only whitespace gives an empty list, not one empty word.
        QTest::newRow("blanks, tabs and line breaks") << " \t\n\r\n  " << QStringList{};
        QTest::newRow("runs of spaces, trailing line break") << "   hello    world  \n" << QStringList{"hello", "world"};
        // The no-break space separates words here although it does not allow a line break.
        QTest::newRow("tab and no-break space") << "a\tb\u00a0c" << QStringList{"a", "b", "c"};
        // U+200B and U+FEFF are not treated as whitespace, so they stay inside the word they sit
        // in.
        QTest::newRow("zero-width space joins") << "a\u200bb" << QStringList{"a\u200bb"};
        QTest::newRow("byte-order mark joins") << "a\ufeffb" << QStringList{"a\ufeffb"};
        QTest::newRow("ideographic space, separators, NEL") << "a\u3000b\u2028c\u2029d\u0085e"
                                                            << QStringList{"a", "b", "c", "d", "e"};
        QTest::newRow("combining accent stays in its word") << "cafe\u0301 ok" << QStringList{"cafe\u0301", "ok"};
        // A mark after a space is part of that space's character, which is whitespace.
        QTest::newRow("mark after a space") << "word \u0301" << QStringList{"word"};
        // The skin-tone modifier stays with its hand and the vowel signs stay with their letters,
        // so each space-separated run is one word.
        QTest::newRow("emoji and Devanagari") << "नमस्ते 👋🏽 दोस्त" << QStringList{"नमस्ते", "👋🏽", "दोस्त"};
    }
    void wordCount()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        // wordCount must equal the size of the split list, so both are checked against the same
        // expected list.
        QCOMPARE(StatsCalculator::words(text), words);
        QCOMPARE(StatsCalculator::wordCount(text), words.size());
    }

    // Entries are "wall-clock time in the zone" → words; `now` is wall-clock time too.
    void wordsThisWeek_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("createdAt");
        QTest::addColumn<qsizetype>("expected");
        // The window starts at the same wall-clock time seven calendar days back and includes that
        // very moment.
        QTest::newRow("exactly seven days counts") << "UTC" << "2026-03-14T09:00:00"
                                                   << QStringList{"2026-03-07T09:00:00"} << qsizetype(1);
        QTest::newRow("a second earlier does not") << "UTC" << "2026-03-14T09:00:00"
                                                   << QStringList{"2026-03-07T08:59:59"} << qsizetype(0);
        // Nothing caps the window at now: an entry six days ahead counts as well.
        QTest::newRow("after now counts") << "UTC" << "2026-03-14T09:00:00"
                                          << QStringList{"2026-03-20T09:00:00", "2026-03-14T08:00:00"} << qsizetype(2);
        // Clocks went forward on 31 March: this week is 167 hours, so 167.5 hours ago is outside.
        QTest::newRow("spring forward") << "Europe/Berlin" << "2024-03-31T12:00:00"
                                        << QStringList{"2024-03-24T11:30:00", "2024-03-24T12:00:00"} << qsizetype(1);
        // Clocks went back on 27 October: this week is 169 hours, so 168.5 hours ago is inside.
        QTest::newRow("fall back") << "Europe/Berlin" << "2024-10-28T12:00:00"
                                   << QStringList{"2024-10-21T12:30:00", "2024-10-21T11:59:00"} << qsizetype(1);
    }
    void wordsThisWeek()
    {
        QFETCH(QString, zone);
        QFETCH(QString, now);
        QFETCH(QStringList, createdAt);
        QFETCH(qsizetype, expected);
        const QTimeZone timeZone(zone.toUtf8());
        QVERIFY(timeZone.isValid());
        QList<HistoryEntry> entries;
        for (const QString &moment : createdAt)
            entries.append(entry(local(moment, timeZone)));
        // now and the entries are wall-clock times in the same zone, so the window's start is
        // found on that zone's calendar, not as a fixed count of hours.
        const StatsCalculator stats{entries, local(now, timeZone), timeZone};
        QCOMPARE(stats.wordsThisWeek(), expected);
    }

    void wordsThisWeekSumsWordCounts()
    {
        const QDateTime now = QDateTime::fromString("2026-03-14T09:00:00Z", Qt::ISODate);
        // Words are summed, not entries counted: 2 + 3 from the two recent texts, the one eight
        // days old left out; doubled spaces, tabs and edge blanks add no words.
        const StatsCalculator stats{{entry(now, "two  words"), entry(now.addDays(-1), " three\tmore words "),
                                     entry(now.addDays(-8), "too old")},
                                    now, QTimeZone::utc()};
        QCOMPARE(stats.wordsThisWeek(), qsizetype(5));
    }

    void dayStreak_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("createdAt");
        QTest::addColumn<int>("expected");
        const QString now = QStringLiteral("2026-03-14T10:00:00");
        QTest::newRow("no entries") << "UTC" << now << QStringList{} << 0;
        // A streak with no entry today still runs if yesterday has one: 13 and 12 March give 2.
        QTest::newRow("yesterday and the day before") << "UTC" << now
                                                      << QStringList{"2026-03-13T08:00:00", "2026-03-12T22:00:00"} << 2;
        // A day with nothing between it and today breaks the streak, so the lone entry on 12 March
        // gives 0.
        QTest::newRow("only the day before yesterday") << "UTC" << now << QStringList{"2026-03-12T12:00:00"} << 0;
        // Counting stops at the first missing day, 12 March, so the entry three days back is never
        // reached.
        QTest::newRow("today, yesterday, three days ago")
            << "UTC" << now << QStringList{"2026-03-14T09:00:00", "2026-03-13T09:00:00", "2026-03-11T09:00:00"} << 2;
        QTest::newRow("several on one day count once")
            << "UTC" << now << QStringList{"2026-03-14T01:00:00", "2026-03-14T02:00:00", "2026-03-14T09:59:00"} << 1;
        // Entries are grouped into days before counting, so their order in the list plays no part.
        QTest::newRow("order does not matter")
            << "UTC" << now << QStringList{"2026-03-12T09:00:00", "2026-03-14T09:00:00", "2026-03-13T09:00:00"} << 3;
        // 23:30 in New York is already the next day in UTC.
        QTest::newRow("late evening belongs to its local day")
            << "America/New_York" << "2026-03-14T01:00:00" << QStringList{"2026-03-12T23:30:00", "2026-03-13T10:00:00"}
            << 2;
        // 31 March 2024 had 23 hours in Berlin, 27 October 25.
        QTest::newRow("across spring forward")
            << "Europe/Berlin" << "2024-04-01T00:30:00"
            << QStringList{"2024-03-29T23:30:00", "2024-03-30T00:10:00", "2024-03-31T23:59:00", "2024-04-01T00:10:00"}
            << 4;
        // 26, 27 and 28 October each hold an entry; the 25-hour day of 27 October neither splits
        // nor merges days, giving 3.
        QTest::newRow("across fall back")
            << "Europe/Berlin" << "2024-10-28T23:30:00"
            << QStringList{"2024-10-26T00:05:00", "2024-10-27T23:55:00", "2024-10-28T00:01:00"} << 3;
    }
    void dayStreak()
    {
        QFETCH(QString, zone);
        QFETCH(QString, now);
        QFETCH(QStringList, createdAt);
        QFETCH(int, expected);
        const QTimeZone timeZone(zone.toUtf8());
        QVERIFY(timeZone.isValid());
        QList<HistoryEntry> entries;
        for (const QString &moment : createdAt)
            entries.append(entry(local(moment, timeZone).toUTC())); // stored dates are UTC
        const StatsCalculator stats{entries, local(now, timeZone), timeZone};
        QCOMPARE(stats.dayStreak(), expected);
    }

    void averageWPM_data()
    {
        QTest::addColumn<QList<HistoryEntry>>("entries");
        QTest::addColumn<double>("expected"); // -1: none
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QTest::newRow("no timed entries") << QList<HistoryEntry>{entry(now, words(10))} << -1.0;
        // A zero duration counts as untimed, so there is nothing to divide by and no average.
        QTest::newRow("zero duration is untimed") << QList<HistoryEntry>{entry(now, words(10), 0.0)} << -1.0;
        // Words and seconds are summed before dividing: 150 words over 45 + 15 = 60 s make 150 per
        // minute, where averaging per entry (133.3 and 200) would give 166.7.
        QTest::newRow("150 words in 60 s") << QList<HistoryEntry>{entry(now, words(100), 45.0), entry(now, words(50), 15.0)}
                                           << 150.0;
        // 10 words in 3 s is 10 × 60 ÷ 3 = 200 per minute.
        QTest::newRow("10 words in 3 s") << QList<HistoryEntry>{entry(now, words(10), 3.0)} << 200.0;
        // The 500 untimed words are left out of the word total as well as having no duration.
        QTest::newRow("untimed words change nothing")
            << QList<HistoryEntry>{entry(now, words(10), 3.0), entry(now, words(500))} << 200.0;
    }
    void averageWPM()
    {
        QFETCH(QList<HistoryEntry>, entries);
        QFETCH(double, expected);
        const StatsCalculator stats{entries, QDateTime::currentDateTimeUtc(), QTimeZone::utc()};
        const std::optional<double> wpm = stats.averageWPM();
        if (expected < 0)
            QCOMPARE(wpm, std::nullopt);
        else
            QCOMPARE(wpm, std::optional<double>(expected));
    }
};

QTEST_GUILESS_MAIN(StatsCalculatorTest)
#include "StatsCalculatorTest.moc"
