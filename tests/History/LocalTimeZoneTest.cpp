#include "History/LocalTimeZone.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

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
};

QTEST_GUILESS_MAIN(LocalTimeZoneTest)
#include "LocalTimeZoneTest.moc"
