#include "History/HistoryRules.h"
#include "History/ZoneClock.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

using namespace murvane;

class ZoneClockTest : public QObject {
    Q_OBJECT

private slots:
    // Every answer is the full conversion's, across daylight-saving changes, a zone with a
    // half-hour change, moments right on a transition, before 1970, out of order, and invalid.
    void matchesConversion_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("New York") << QByteArray("America/New_York");
        QTest::newRow("Lord Howe") << QByteArray("Australia/Lord_Howe");
        QTest::newRow("Samoa, a skipped day") << QByteArray("Pacific/Apia");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("fixed offset") << QByteArray("UTC+05:30");
    }
    void matchesConversion()
    {
        QFETCH(QByteArray, zone);
        const QTimeZone timeZone(zone);
        QVERIFY(timeZone.isValid());
        QList<QDateTime> moments;
        // Every 37 minutes, newest first, over a span holding several changes (and Samoa's jump).
        const QDateTime end(QDate(2012, 6, 1), QTime(0, 0), QTimeZone::utc());
        for (QDateTime at = end; at > end.addDays(-400); at = at.addSecs(-37 * 60))
            moments.append(at);
        for (const QTimeZone::OffsetData &change : timeZone.transitions(end.addYears(-3), end.addYears(10))) {
            moments.append(change.atUtc);
            moments.append(change.atUtc.addMSecs(-1));
        }
        moments.append(QDateTime(QDate(1969, 7, 1), QTime(12, 0), timeZone));
        moments.append(QDateTime(QDate(2030, 1, 1), QTime(23, 59), QTimeZone::utc()));
        moments.append(QDateTime(QDate(2020, 3, 29), QTime(2, 30), timeZone));
        moments.append(QDateTime());
        ZoneClock clock(timeZone);
        for (const QDateTime &moment : std::as_const(moments)) {
            const QDateTime expected = moment.toTimeZone(timeZone);
            QCOMPARE(clock.date(moment), expected.date());
            QCOMPARE(clock.time(moment), expected.time());
        }
    }

    // Past 2037, where the zone files stop listing changes, the zone's annual rule still applies:
    // summer and winter time, both hemispheres, a date that moves with the offset. The clock has
    // first read a moment in late 2037, so it crosses from the listed changes into the rule.
    void followsTheRulePast2037_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QDateTime>("local"); // the wall clock there, written as UTC

        const auto utc = [](int y, int m, int d, int h, int min) {
            return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
        };
        QTest::newRow("Berlin, winter 2040") << QByteArray("Europe/Berlin") << utc(2040, 1, 15, 12, 0)
                                             << utc(2040, 1, 15, 13, 0);
        QTest::newRow("Berlin, summer 2040") << QByteArray("Europe/Berlin") << utc(2040, 7, 15, 12, 0)
                                             << utc(2040, 7, 15, 14, 0);
        QTest::newRow("Berlin, summer 2100") << QByteArray("Europe/Berlin") << utc(2100, 7, 15, 22, 30)
                                             << utc(2100, 7, 16, 0, 30);
        QTest::newRow("Berlin, new year 2101") << QByteArray("Europe/Berlin") << utc(2100, 12, 31, 23, 30)
                                               << utc(2101, 1, 1, 0, 30);
        QTest::newRow("New York, summer 2040") << QByteArray("America/New_York") << utc(2040, 7, 15, 12, 0)
                                               << utc(2040, 7, 15, 8, 0);
        QTest::newRow("New York, winter 2100") << QByteArray("America/New_York") << utc(2100, 1, 15, 12, 0)
                                               << utc(2100, 1, 15, 7, 0);
        QTest::newRow("New York, 4 July 2100") << QByteArray("America/New_York") << utc(2100, 7, 5, 3, 30)
                                               << utc(2100, 7, 4, 23, 30);
        QTest::newRow("Sydney, summer 2040") << QByteArray("Australia/Sydney") << utc(2040, 1, 15, 12, 0)
                                             << utc(2040, 1, 15, 23, 0);
        QTest::newRow("Sydney, winter 2100") << QByteArray("Australia/Sydney") << utc(2100, 7, 15, 12, 0)
                                             << utc(2100, 7, 15, 22, 0);
    }
    void followsTheRulePast2037()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, moment);
        QFETCH(QDateTime, local);
        const QTimeZone timeZone(zone);
        QVERIFY(timeZone.isValid());
        ZoneClock clock(timeZone);
        (void)clock.date(QDateTime(QDate(2037, 11, 15), QTime(12, 0), QTimeZone::utc()));
        QCOMPARE(clock.date(moment), local.date());
        QCOMPARE(clock.time(moment), local.time());
    }

    // The hand-made day names are the C locale's.
    void shortDateMatchesLocale()
    {
        for (QDate date(2023, 12, 25); date <= QDate(2025, 2, 3); date = date.addDays(1)) {
            QCOMPARE(CueFormatter::shortDate(date, true), QLocale::c().toString(date, QStringLiteral("ddd d MMM")));
            QCOMPARE(CueFormatter::shortDate(date, false), QLocale::c().toString(date, QStringLiteral("d MMM")));
        }
        QCOMPARE(CueFormatter::shortDate(QDate(), true), QString());
    }
};

QTEST_GUILESS_MAIN(ZoneClockTest)
#include "ZoneClockTest.moc"
