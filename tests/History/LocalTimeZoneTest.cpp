#include "History/LocalTimeZone.h"
#include "testlib/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace murvane;

namespace {

QString namespaceProblem; // why no private mount namespace could be had; empty when it could

// localTimeZone() on a thread of its own, so a hang fails the case instead of the whole run.
std::optional<QTimeZone> zoneWithin(std::chrono::seconds limit)
{
    auto promise = std::make_shared<std::promise<QTimeZone>>();
    std::future<QTimeZone> future = promise->get_future();
    std::thread([promise] { promise->set_value(localTimeZone()); }).detach();
    if (future.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The zone the pages count days in follows TZ as the C library reads it, in summer and winter,
// and is never invalid.
class LocalTimeZoneTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_month13; // Berlin's zone file, closing with a rule whose month is 13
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
        // The same past 300 KB: what follows the closing rule is not read.
        QVERIFY(writeFile(m_dir.filePath("large"), bytes + QByteArray(300 * 1024, '\n')));
        m_month13 = bytes;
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
        // A path whose place names a zone with no file behind it: Qt takes that name for a rule.
        QTest::newRow("zoneinfo path whose name is a rule")
            << ":" + QFile::encodeName(m_dir.path()) + "/zoneinfo/CET-1CEST,M13.5.0,M10.5.0/3" << 0;
        // A zone file too large to be read within bounds is not known to be sound.
        QTest::newRow("zone file too large to read") << "../../../.." + QFile::encodeName(m_dir.filePath("large")) << 0;
    }
    void unsoundRulesFallBackToTheOffsetNow()
    {
        QFETCH(QByteArray, tz);
        QFETCH(int, hours);
        setTz(tz);

        const std::optional<QTimeZone> found = zoneWithin(std::chrono::seconds(5));
        QVERIFY2(found, "localTimeZone() hangs");
        const QTimeZone zone = *found;
        QVERIFY(zone.isValid());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const int offsetNow = now.toLocalTime().offsetFromUtc();
        QCOMPARE(zone.offsetFromUtc(now), offsetNow);
        if (hours != 0)
            QCOMPARE(offsetNow, hours * 3600);
    }

    // Without TZ, where /etc/localtime is a plain copy of a zone file (no link to name it), Qt
    // takes the zone's name from /etc/TZ or /etc/timezone, and a name with no zone file for a
    // rule. Those files hold a rule Qt would loop on, or cannot be read within bounds: the zone is
    // the one /etc/localtime holds, as the C library reads it. /etc is a tmpfs of this process's
    // own mount namespace for the case.
    void systemFilesNamingAnUnsoundRule_data()
    {
        QTest::addColumn<QString>("file"); // "TZ" or "timezone", in /etc
        QTest::addColumn<bool>("fifo");    // a FIFO there rather than the rule
        QTest::newRow("/etc/timezone a rule out of range") << QStringLiteral("timezone") << false;
        QTest::newRow("/etc/TZ a rule out of range") << QStringLiteral("TZ") << false;
        QTest::newRow("/etc/timezone a FIFO") << QStringLiteral("timezone") << true;
    }
    void systemFilesNamingAnUnsoundRule()
    {
        QFETCH(QString, file);
        QFETCH(bool, fifo);
        if (!namespaceProblem.isEmpty())
            QSKIP(qPrintable(namespaceProblem));
        QVERIFY(::mount("tmpfs", "/etc", "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") == 0);
        const auto unmount = qScopeGuard([] { ::umount2("/etc", MNT_DETACH); });
        QFile berlin(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"));
        QVERIFY(berlin.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(QStringLiteral("/etc/localtime"), berlin.readAll()));
        const QString named = QStringLiteral("/etc/") + file;
        if (fifo)
            QVERIFY(::mkfifo(QFile::encodeName(named).constData(), 0644) == 0);
        else
            QVERIFY(writeFile(named, "CET-1CEST,M13.5.0,M10.5.0/3\n"));
        // The C library reads /etc/localtime afresh only when TZ changes.
        setTz("UTC");
        qunsetenv("TZ");
        tzset();

        const std::optional<QTimeZone> found = zoneWithin(std::chrono::seconds(5));
        QVERIFY2(found, "localTimeZone() hangs");
        QVERIFY(found->isValid());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(found->offsetFromUtc(now), now.toLocalTime().offsetFromUtc());
        // Berlin's rule, from the file the C library reads, in summer and winter.
        const QDateTime july(QDate(2031, 7, 15), QTime(12, 0), QTimeZone::utc());
        const QDateTime january(QDate(2032, 1, 15), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(found->offsetFromUtc(july), 2 * 3600);
        QCOMPARE(found->offsetFromUtc(january), 3600);
        QCOMPARE(july.toLocalTime().offsetFromUtc(), 2 * 3600);
    }
};

int main(int argc, char **argv)
{
    // Before any thread: the /etc of the system-file cases is this process's alone.
    namespaceProblem = test::enterPrivateMountNamespace();
    QCoreApplication application(argc, argv);
    LocalTimeZoneTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "LocalTimeZoneTest.moc"
