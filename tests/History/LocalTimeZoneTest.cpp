#include "History/LocalTimeZone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

using namespace murvane;

// The zone the pages count days in follows TZ as the C library reads it, in summer and winter,
// and is never invalid.
class LocalTimeZoneTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_savedTz;
    bool m_hadTz = false;

    static void setTz(const QByteArray &value)
    {
        qputenv("TZ", value);
        tzset(); // Qt reads TZ afresh for each zone it builds; the C library only here
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        m_savedTz = qgetenv("TZ");
        // A zone file outside any zoneinfo folder, and a link to one inside.
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"), m_dir.filePath("berlin")));
        QVERIFY(QFile::link(QStringLiteral("/usr/share/zoneinfo/America/New_York"), m_dir.filePath("localtime")));
        // Berlin's file closing with a rule whose month is 13.
        QFile berlin(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"));
        QVERIFY(berlin.open(QIODevice::ReadOnly));
        QByteArray bytes = berlin.readAll();
        QVERIFY(bytes.endsWith("\nCET-1CEST,M3.5.0,M10.5.0/3\n"));
        bytes.replace("\nCET-1CEST,M3.5.0,M10.5.0/3\n", "\nCET-1CEST,M13.5.0,M10.5.0/3\n");
        QFile month13(m_dir.filePath("month13"));
        QVERIFY(month13.open(QIODevice::WriteOnly) && month13.write(bytes) == bytes.size());
        // Berlin's file in a zoneinfo folder of the user's, under a name Qt does not know and under
        // the name of another zone.
        QVERIFY(QDir().mkpath(m_dir.filePath("zoneinfo/Custom")) && QDir().mkpath(m_dir.filePath("zoneinfo/America")));
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"), m_dir.filePath("zoneinfo/Custom/Mine")));
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"),
                            m_dir.filePath("zoneinfo/America/New_York")));
    }
    void cleanupTestCase()
    {
        if (m_hadTz)
            setTz(m_savedTz);
        else {
            qunsetenv("TZ");
            tzset();
        }
    }

    void followsTz_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<int>("summer"); // offset from UTC in hours, mid-July
        QTest::addColumn<int>("winter"); // mid-January

        const QByteArray dir = QFile::encodeName(m_dir.path());
        QTest::newRow("zone file path") << QByteArray(":/usr/share/zoneinfo/Europe/Berlin") << 2 << 1;
        QTest::newRow("path without the colon") << QByteArray("/usr/share/zoneinfo/America/New_York") << -4 << -5;
        QTest::newRow("zone name") << QByteArray("Europe/Berlin") << 2 << 1;
        QTest::newRow("link into zoneinfo") << ":" + dir + "/localtime" << -4 << -5;
        QTest::newRow("zone file elsewhere") << ":" + dir + "/berlin" << 2 << 1;
        QTest::newRow("zoneinfo file under a name Qt does not know") << ":" + dir + "/zoneinfo/Custom/Mine" << 2 << 1;
        QTest::newRow("zoneinfo file under another zone's name") << ":" + dir + "/zoneinfo/America/New_York" << 2 << 1;
        QTest::newRow("garbage") << QByteArray("garbage") << 0 << 0;
        QTest::newRow("missing file") << ":" + dir + "/missing" << 0 << 0;
    }
    void followsTz()
    {
        QFETCH(QByteArray, tz);
        QFETCH(int, summer);
        QFETCH(int, winter);
        setTz(tz);

        const QTimeZone zone = localTimeZone();
        QVERIFY(zone.isValid());
        const QDateTime july(QDate(2023, 7, 15), QTime(12, 0), QTimeZone::utc());
        const QDateTime january(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(zone.offsetFromUtc(july), summer * 3600);
        QCOMPARE(zone.offsetFromUtc(january), winter * 3600);
        // What the C library makes of TZ, so the table holds what a user's clock shows.
        QCOMPARE(july.toLocalTime().offsetFromUtc(), summer * 3600);
        QCOMPARE(january.toLocalTime().offsetFromUtc(), winter * 3600);
    }

    // Rules Qt cannot compute (it loops for ever on some) never reach it: the zone is the offset
    // local time has now, valid even past Qt's 14 hours.
    void unsoundRulesFallBackToTheOffsetNow_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<int>("hours"); // what the C library makes of it, summer and winter

        QTest::newRow("month 13") << QByteArray("CET-1CEST,M13.5.0,M10.5.0/3") << 1;
        QTest::newRow("month 0") << QByteArray("CET-1CEST,M0.5.0,M10.5.0/3") << 2;
        QTest::newRow("week 0") << QByteArray("CET-1CEST,M3.0.0,M10.5.0/3") << 0;
        QTest::newRow("week 6") << QByteArray("CET-1CEST,M3.6.0,M10.5.0/3") << 0;
        QTest::newRow("weekday 7") << QByteArray("CET-1CEST,M3.5.7,M10.5.0/3") << 0;
        QTest::newRow("Julian day 0") << QByteArray("CET-1CEST,J0,J10") << 1;
        QTest::newRow("day 366") << QByteArray("CET-1CEST,366,10") << 2;
        QTest::newRow("change at hour 200") << QByteArray("CET-1CEST,M3.5.0/200,M10.5.0/3") << 0;
        QTest::newRow("offset of 25 hours") << QByteArray("XXX-25") << 24;
        QTest::newRow("20 hours east, month 13") << QByteArray("<+20>-20<+21>,M13.1.0,M10.1.0") << 20;
        QTest::newRow("20 hours west, month 13") << QByteArray("<-20>20<-19>,M13.1.0,M10.1.0") << -20;
        QTest::newRow("zone file closing with month 13") << ":" + QFile::encodeName(m_dir.filePath("month13")) << 1;
        // A name is looked for in the zoneinfo folders, and ".." leads out of them.
        QTest::newRow("zone name leading out to it") << "../../../.." + QFile::encodeName(m_dir.filePath("month13")) << 1;
    }
    void unsoundRulesFallBackToTheOffsetNow()
    {
        QFETCH(QByteArray, tz);
        QFETCH(int, hours);
        setTz(tz);

        // On a thread of its own, so a hang fails the case instead of the whole run.
        auto promise = std::make_shared<std::promise<QTimeZone>>();
        std::future<QTimeZone> future = promise->get_future();
        std::thread([promise] { promise->set_value(localTimeZone()); }).detach();
        QVERIFY2(future.wait_for(std::chrono::seconds(5)) == std::future_status::ready, "localTimeZone() hangs");
        const QTimeZone zone = future.get();
        QVERIFY(zone.isValid());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const int offsetNow = now.toLocalTime().offsetFromUtc();
        QCOMPARE(zone.offsetFromUtc(now), offsetNow);
        if (hours != 0)
            QCOMPARE(offsetNow, hours * 3600);
    }
};

QTEST_GUILESS_MAIN(LocalTimeZoneTest)
#include "LocalTimeZoneTest.moc"
