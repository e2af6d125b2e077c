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
