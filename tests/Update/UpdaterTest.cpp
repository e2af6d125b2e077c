/*
 * Tests Updater: once started it accepts or refuses its feed URL, and each check issues one GET
 * for the feed and reads its version and url fields. It then reports through exactly one of
 * updateAvailable, upToDate or checkFailed. init() gives each test a fresh TempHome and a
 * listening FakeHttpServer, and cleanup() drops them, while one HttpClient serves the whole test
 * object. OutcomeSpies counts all three outcome signals, so a test waits for a total of one and
 * then checks which signal fired. canCheckForUpdates is false before start(), with an unusable
 * feed, and while a check runs, and CheckForUpdatesViewModel mirrors it.
 */
#include "Network/HttpClient.h"
#include "Support/Log.h"
#include "Update/CheckForUpdatesViewModel.h"
#include "Update/Updater.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace murvane;
using murvane::test::FakeHttpServer;
using murvane::test::ScriptedReply;

namespace {

// An upper bound for the QTRY waits; they return as soon as their condition holds, so a passing
// test rarely waits this long.
constexpr int waitMs = 10'000;

// Builds the feed body by plain concatenation with no escaping, so callers pass only values that
// need none. The default download url uses https, which the updater accepts.
QByteArray feedJson(const QByteArray &version, const QByteArray &url = "https://downloads.example.com/murvane.tar.gz")
{
    return "{\"version\": \"" + version + "\", \"url\": \"" + url + "\"}";
}

// Every outcome signal of one updater, to assert that exactly one of them fired.
struct OutcomeSpies {
    // The spies connect when this is constructed, so it must exist before checkForUpdates, or an
    // early outcome would go uncounted.
    explicit OutcomeSpies(Updater &updater)
        : available(&updater, &Updater::updateAvailable)
        , upToDate(&updater, &Updater::upToDate)
        , failed(&updater, &Updater::checkFailed)
    {
    }
    // The sum of all three spies; a total above 1 would mean one check reported twice or in two
    // ways.
    int total() const { return int(available.count() + upToDate.count() + failed.count()); }

    QSignalSpy available;
    QSignalSpy upToDate;
    QSignalSpy failed;
};

} // namespace

class UpdaterTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void canCheck_dependsOnStartAndFeed_data();
    void canCheck_dependsOnStartAndFeed();
    void refusedFeed_logsItsHostOnly();
    void check_reportsNewerOrUpToDate_data();
    void check_reportsNewerOrUpToDate();
    void check_failsOnABadAnswer_data();
    void check_failsOnABadAnswer();
    void check_failsWhenTheServerIsUnreachable();
    void check_failsWhenTheServerNeverAnswers();
    void check_isNotPossibleWhileOneRuns();
    void check_beforeStartSendsNothing();
    void viewModel_followsTheUpdater();
    void destroyingDuringACheck_isQuiet();

private:
    // Outlives each test's Updater, which is given it by reference.
    HttpClient m_http;
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
};

// QTest runs init before each test function and before each data row, so every case gets its own
// server and request log.
void UpdaterTest::init()
{
    m_home = std::make_unique<test::TempHome>(); // the log file goes there
    m_server = std::make_unique<FakeHttpServer>();
    // A failed listen fails inside init, and QTest then skips the test function for that row.
    QVERIFY(m_server->listen());
}

void UpdaterTest::cleanup()
{
    // The server goes first, then the temporary home.
    m_server.reset();
    m_home.reset();
}

void UpdaterTest::canCheck_dependsOnStartAndFeed_data()
{
    // Only start() runs here, so the rows test URL rules alone. https is accepted for any host.
    // http is accepted only for loopback: anywhere in 127/8, ::1, or exactly localhost. Private
    // addresses, lookalike host names, other schemes, a missing host and a bare relative path are
    // all refused.
    QTest::addColumn<QString>("feed");
    QTest::addColumn<bool>("expected");

    // Nothing here is ever fetched: only start() runs.
    QTest::newRow("no feed") << QString() << false;
    QTest::newRow("blank feed") << QStringLiteral("  ") << false;
    QTest::newRow("https") << QStringLiteral("https://updates.example.com/feed.json") << true;
    QTest::newRow("http, remote host") << QStringLiteral("http://updates.example.com/feed.json") << false;
    QTest::newRow("http, private address") << QStringLiteral("http://192.168.1.5/feed.json") << false;
    QTest::newRow("http, 127.0.0.1") << QStringLiteral("http://127.0.0.1:8080/feed.json") << true;
    QTest::newRow("http, elsewhere in 127/8") << QStringLiteral("http://127.45.6.7/feed.json") << true;
    QTest::newRow("http, ::1") << QStringLiteral("http://[::1]:8080/feed.json") << true;
    QTest::newRow("http, localhost") << QStringLiteral("http://localhost:8080/feed.json") << true;
    QTest::newRow("http, looks like localhost") << QStringLiteral("http://localhost.example.com/feed.json") << false;
    QTest::newRow("http, looks like 127") << QStringLiteral("http://127.0.0.1.example.com/feed.json") << false;
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/feed.json") << false;
    QTest::newRow("websocket scheme") << QStringLiteral("wss://updates.example.com/feed.json") << false;
    QTest::newRow("no host") << QStringLiteral("https:///feed.json") << false;
    QTest::newRow("not a URL") << QStringLiteral("feed.json") << false;
}

// Before start() the answer is always false whatever the feed. The change signal fires once, and
// only when start() turns the value true.
void UpdaterTest::canCheck_dependsOnStartAndFeed()
{
    QFETCH(QString, feed);
    QFETCH(bool, expected);

    Updater updater(m_http, feed, QStringLiteral("1.0.0"));
    QSignalSpy changed(&updater, &Updater::canCheckForUpdatesChanged);
    QVERIFY(!updater.canCheckForUpdates());

    updater.start();
    QCOMPARE(updater.canCheckForUpdates(), expected);
    QCOMPARE(changed.count(), expected ? 1 : 0);
}

void UpdaterTest::refusedFeed_logsItsHostOnly()
{
    const auto sink = std::make_shared<test::RecordingLogSink>();
    // The sink is installed only around start(), where the refusal is logged, and cleared straight
    // after so later tests do not write into it.
    Log::setSystemSink(sink);
    Updater updater(m_http, QStringLiteral("http://user:pw@updates.example.com/private/feed.json?key=s3cret"),
                    QStringLiteral("1.0.0"));
    updater.start();
    Log::setSystemSink(nullptr);

    // The error names the host alone; the user name, password, path, file name, query key and
    // value from the feed URL must all be absent.
    QVERIFY(!updater.canCheckForUpdates());
    const auto entries = sink->entriesIn(QStringLiteral("coordinator"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].level, SystemLogLevel::error);
    const QString line = entries[0].message;
    QVERIFY2(line.startsWith(QLatin1String("Updates cannot be checked")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("updates.example.com")), qPrintable(line));
    for (const char *hidden : {"user", "pw", "private", "feed.json", "key", "s3cret"})
        QVERIFY2(!line.contains(QLatin1String(hidden)), qPrintable(line));
}

void UpdaterTest::check_reportsNewerOrUpToDate_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<bool>("newer");

    // Versions compare numerically by component, with missing components counting as zero: 1.9.0
    // is older than 1.10.0, 1.2 equals 1.2.0, and 1.2 is older than 1.2.0.1. A loopback http
    // download url is accepted, and the current version may carry a build suffix such as " (7)"
    // that does not enter the comparison.
    QTest::newRow("newer patch") << QStringLiteral("1.2.0") << feedJson("1.2.1") << true;
    QTest::newRow("numeric, not text order") << QStringLiteral("1.9.0") << feedJson("1.10.0") << true;
    QTest::newRow("extra component") << QStringLiteral("1.2") << feedJson("1.2.0.1") << true;
    QTest::newRow("loopback download") << QStringLiteral("1.2.0") << feedJson("2.0", "http://127.0.0.1:9/m.tar.gz") << true;
    QTest::newRow("from zero") << QStringLiteral("0.0.0") << feedJson("0.1") << true;
    QTest::newRow("same") << QStringLiteral("1.2.0") << feedJson("1.2.0") << false;
    QTest::newRow("older") << QStringLiteral("1.2.0") << feedJson("1.1.9") << false;
    QTest::newRow("trailing zero") << QStringLiteral("1.2") << feedJson("1.2.0") << false;
    QTest::newRow("current with build") << QStringLiteral("1.2.0 (7)") << feedJson("1.2.0") << false;
}

void UpdaterTest::check_reportsNewerOrUpToDate()
{
    QFETCH(QString, current);
    QFETCH(QByteArray, feed);
    QFETCH(bool, newer);

    // The feed is served from /feed.json on the fake server, and the assertions below check the
    // method and path the updater actually sent.
    m_server->setResponse(ScriptedReply::json(feed));
    Updater updater(m_http, m_server->url(QStringLiteral("/feed.json")).toString(), current);
    OutcomeSpies spies(updater);
    updater.start();
    updater.checkForUpdates();

    QTRY_COMPARE_WITH_TIMEOUT(spies.total(), 1, waitMs);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().method, QByteArray("GET"));
    QCOMPARE(m_server->requests().first().target, QByteArray("/feed.json"));
    QVERIFY(updater.canCheckForUpdates());

    // updateAvailable carries the feed's version string and url. upToDate carries the current
    // version string exactly as given, suffix included.
    if (newer) {
        QCOMPARE(spies.available.count(), 1);
        const QJsonObject object = QJsonDocument::fromJson(feed).object();
        QCOMPARE(spies.available.first().at(0).toString(), object.value(QLatin1String("version")).toString());
        QCOMPARE(spies.available.first().at(1).toUrl(), QUrl(object.value(QLatin1String("url")).toString()));
    } else {
        QCOMPARE(spies.upToDate.count(), 1);
        QCOMPARE(spies.upToDate.first().at(0).toString(), current);
    }
}

void UpdaterTest::check_failsOnABadAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // A non-200 status fails even when the body is a good feed.
    QTest::newRow("500 with a good feed") << 500 << feedJson("9.0.0");
    QTest::newRow("404 with a good feed") << 404 << feedJson("9.0.0");
    QTest::newRow("empty body") << 200 << QByteArray();
    QTest::newRow("truncated JSON") << 200 << QByteArray("{\"version\": \"9.0.0\", \"url\": ");
    QTest::newRow("not an object") << 200 << QByteArray("[\"9.0.0\", \"https://downloads.example.com/m\"]");
    QTest::newRow("HTML") << 200 << QByteArray("<html><body>Moved</body></html>");
    QTest::newRow("no version") << 200 << QByteArray("{\"url\": \"https://downloads.example.com/m\"}");
    QTest::newRow("no url") << 200 << QByteArray("{\"version\": \"9.0.0\"}");
    QTest::newRow("version is a number") << 200 << QByteArray("{\"version\": 9, \"url\": \"https://downloads.example.com/m\"}");
    QTest::newRow("version is words") << 200 << feedJson("soon");
    // The version must be a plain dotted number: ASCII digits only, with no sign, space, empty
    // part or text. The url must be absolute, and http is allowed only for a loopback host.
    QTest::newRow("version with a suffix") << 200 << feedJson("9.0.0<b>beta</b>");
    // A plain dotted number only, though QVersionNumber reads each of these as 9.1.
    QTest::newRow("version with a sign") << 200 << feedJson("+9.1");
    QTest::newRow("version with a sign inside") << 200 << feedJson("9.+1");
    QTest::newRow("version with a space inside") << 200 << feedJson("9. 1");
    QTest::newRow("version with spaces around") << 200 << feedJson(" 9.1 ");
    QTest::newRow("version with an empty part") << 200 << feedJson("9..1");
    QTest::newRow("version with other digits") << 200 << feedJson("\u0669.1");
    // Both rows use a component too large to be read as a number, which must fail rather than wrap
    // or clamp.
    QTest::newRow("version beyond a number") << 200 << feedJson("99999999999999999999.1");
    QTest::newRow("version part beyond a number") << 200 << feedJson("9.99999999999");
    QTest::newRow("url over plain http") << 200 << feedJson("9.0.0", "http://downloads.example.com/m");
    QTest::newRow("url with another scheme") << 200 << feedJson("9.0.0", "javascript:alert(1)");
    QTest::newRow("url with a websocket scheme") << 200 << feedJson("9.0.0", "wss://downloads.example.com/m");
    QTest::newRow("relative url") << 200 << feedJson("9.0.0", "/downloads/m");
}

void UpdaterTest::check_failsOnABadAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    m_server->setResponse(ScriptedReply::json(body, status));
    Updater updater(m_http, m_server->url(QStringLiteral("/feed.json")).toString(), QStringLiteral("1.0.0"));
    OutcomeSpies spies(updater);
    updater.start();
    updater.checkForUpdates();

    QTRY_COMPARE_WITH_TIMEOUT(spies.total(), 1, waitMs);
    QCOMPARE(spies.failed.count(), 1);
    const QString message = spies.failed.first().at(0).toString();
    QVERIFY(!message.isEmpty());
    // For an HTTP error the message must include the status code, such as 404.
    if (status != 200)
        QVERIFY2(message.contains(QString::number(status)), qPrintable(message));
    // A failed check still releases the updater, so another check can start.
    QVERIFY(updater.canCheckForUpdates());
}

void UpdaterTest::check_failsWhenTheServerIsUnreachable()
{
    // test::unusedLoopbackUrl gives the address; the failure arrives from the network layer, with
    // no server response involved.
    Updater updater(m_http, test::unusedLoopbackUrl(QStringLiteral("/feed.json")).toString(), QStringLiteral("1.0.0"));
    OutcomeSpies spies(updater);
    updater.start();
    updater.checkForUpdates();

    QTRY_COMPARE_WITH_TIMEOUT(spies.failed.count(), 1, waitMs);
    QCOMPARE(spies.total(), 1);
    QVERIFY(!spies.failed.first().at(0).toString().isEmpty());
    QVERIFY(updater.canCheckForUpdates());
}

void UpdaterTest::check_failsWhenTheServerNeverAnswers()
{
    // Holding keeps the request unanswered, so only the updater's own timeout can end the check.
    m_server->setHolding(true);
    Updater updater(m_http, m_server->url(QStringLiteral("/feed.json")).toString(), QStringLiteral("1.0.0"));
    // The shortened timeout is set before the check starts, so a failure comes within the wait.
    updater.setTimeout(std::chrono::milliseconds(300));
    OutcomeSpies spies(updater);
    updater.start();
    updater.checkForUpdates();

    QTRY_COMPARE_WITH_TIMEOUT(spies.failed.count(), 1, waitMs);
    QCOMPARE(spies.total(), 1);
    QVERIFY(updater.canCheckForUpdates());
}

// Holding keeps the first check running long enough to observe the busy state and to try a second
// check.
void UpdaterTest::check_isNotPossibleWhileOneRuns()
{
    m_server->setHolding(true);
    m_server->setResponse(ScriptedReply::json(feedJson("1.0.0")));
    Updater updater(m_http, m_server->url(QStringLiteral("/feed.json")).toString(), QStringLiteral("1.0.0"));
    updater.start();
    QSignalSpy changed(&updater, &Updater::canCheckForUpdatesChanged);
    OutcomeSpies spies(updater);

    updater.checkForUpdates();
    QVERIFY(!updater.canCheckForUpdates());
    // The change spy is made after start(), so its first entry is the false emitted when the check
    // begins.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toBool(), false);

    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, waitMs);
    updater.checkForUpdates(); // ignored: one check at a time
    m_server->setHolding(false);

    QTRY_COMPARE_WITH_TIMEOUT(spies.upToDate.count(), 1, waitMs);
    QCOMPARE(spies.total(), 1);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(updater.canCheckForUpdates());
    // Two changes in all: false when the check began and true when it ended; the ignored second
    // call added none.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toBool(), true);
}

void UpdaterTest::check_beforeStartSendsNothing()
{
    m_server->setResponse(ScriptedReply::json(feedJson("1.0.0")));
    Updater updater(m_http, m_server->url(QStringLiteral("/feed.json")).toString(), QStringLiteral("1.0.0"));
    OutcomeSpies spies(updater);

    // A check before start() is dropped silently: no signal and no request. Only the check after
    // start() reaches the server.
    updater.checkForUpdates();
    QCOMPARE(spies.total(), 0);
    updater.start();
    updater.checkForUpdates();

    QTRY_COMPARE_WITH_TIMEOUT(spies.total(), 1, waitMs);
    QCOMPARE(m_server->requests().size(), 1);
}

void UpdaterTest::viewModel_followsTheUpdater()
{
    m_server->setHolding(true);
    m_server->setResponse(ScriptedReply::json(feedJson("1.0.0")));
    Updater updater(m_http, m_server->url(QStringLiteral("/feed.json")).toString(), QStringLiteral("1.0.0"));

    // This model exists before start(), so it must pick up the change.
    CheckForUpdatesViewModel early(updater);
    QSignalSpy earlyChanged(&early, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
    QVERIFY(!early.canCheckForUpdates());

    updater.start();
    QVERIFY(early.canCheckForUpdates());
    QCOMPARE(earlyChanged.count(), 1);

    // A model made later starts from the updater's current value.
    CheckForUpdatesViewModel late(updater);
    QVERIFY(late.canCheckForUpdates());

    // Either model's command runs the updater's check; both follow it.
    late.checkForUpdates();
    QVERIFY(!early.canCheckForUpdates());
    QVERIFY(!late.canCheckForUpdates());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, waitMs);

    QSignalSpy upToDate(&updater, &Updater::upToDate);
    m_server->setHolding(false);
    QTRY_COMPARE_WITH_TIMEOUT(upToDate.count(), 1, waitMs);
    QVERIFY(early.canCheckForUpdates());
    QVERIFY(late.canCheckForUpdates());
    // Three changes: true at start, false when the check began, and true when it ended.
    QCOMPARE(earlyChanged.count(), 3);

    // Without a usable feed the command stays off, even after start.
    Updater noFeed(m_http, QString(), QStringLiteral("1.0.0"));
    CheckForUpdatesViewModel offModel(noFeed);
    noFeed.start();
    QVERIFY(!offModel.canCheckForUpdates());
}

void UpdaterTest::destroyingDuringACheck_isQuiet()
{
    // A server that accepts and never answers, so the test sees the connection drop.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString feed = QStringLiteral("http://127.0.0.1:%1/feed.json").arg(silent.serverPort());
    auto updater = std::make_unique<Updater>(m_http, feed, QStringLiteral("1.0.0"));
    updater->start();
    updater->checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), waitMs);
    QTcpSocket *connection = silent.nextPendingConnection();
    // Waiting for request bytes ensures the updater is destroyed mid-request, not before it sent
    // anything.
    QTRY_VERIFY_WITH_TIMEOUT(connection->bytesAvailable() > 0, waitMs); // the request is out

    updater.reset();
    // The request is aborted, not left running, and its outcome reaches nobody.
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), QAbstractSocket::UnconnectedState, waitMs);
    // The short wait lets queued events run after destruction; a late delivery to the destroyed
    // updater would show up as a crash here.
    QTest::qWait(50);
}

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(UpdaterTest)
#include "UpdaterTest.moc"
