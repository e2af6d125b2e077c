/*
 * Table-driven tests run two BaseUrlPolicy checks over the same URLs and compare each outcome with
 * an expected allow or refuse. requireSecureOrLoopback allows https and wss on any host, but
 * allows http and ws only on loopback: 127/8, localhost in any case, ::1, and IPv4-mapped 127
 * addresses. requireOfficeServerHost allows everything the first check allows. It also allows
 * private IPv4 ranges, fc00::/7 and fe80::/10 addresses, their IPv4-mapped forms, and names ending
 * in a .local label. A second test checks what a refusal says: it names the host, but leaks no
 * credentials, path, query or fragment.
 */
#include "Network/BaseUrlPolicy.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;

class BaseUrlPolicyTest : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void reason_namesHostButNeverPathOrQuery();

private:
    test::TempHome m_home;
};

void BaseUrlPolicyTest::rules_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("secureOrLoopback");
    QTest::addColumn<bool>("officeServer");

    QTest::newRow("https anywhere") << "https://api.example.com/v1" << true << true;
    QTest::newRow("wss anywhere") << "wss://api.example.com/v1/listen" << true << true;
    QTest::newRow("http public host") << "http://api.example.com" << false << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true << true;
    QTest::newRow("http 127/8") << "http://127.1.2.3" << true << true;
    QTest::newRow("http localhost any case") << "http://LocalHost:9" << true << true;
    QTest::newRow("http ::1") << "http://[::1]:80/" << true << true;
    QTest::newRow("http mapped 127.0.0.1") << "http://[::ffff:127.0.0.1]/" << true << true;
    QTest::newRow("ws loopback") << "ws://127.0.0.1:1234/stt" << true << true;
    QTest::newRow("http 10/8") << "http://10.20.30.40" << false << true;
    QTest::newRow("http 172.16/12 low") << "http://172.16.0.1" << false << true;
    QTest::newRow("http 172.16/12 high") << "http://172.31.255.255" << false << true;
    QTest::newRow("http 172.32 outside") << "http://172.32.0.1" << false << false;
    QTest::newRow("http 192.168/16") << "http://192.168.1.10:8723" << false << true;
    QTest::newRow("http 192.169 outside") << "http://192.169.0.1" << false << false;
    QTest::newRow("http mapped private") << "http://[::ffff:192.168.0.5]/" << false << true;
    QTest::newRow("http fc00::/7") << "http://[fd12:3456::1]/" << false << true;
    QTest::newRow("http fe80::/10") << "http://[fe80::1]/" << false << true;
    QTest::newRow("http global v6") << "http://[2001:db8::1]/" << false << false;
    QTest::newRow("http .local") << "http://murvane-office.local:8723" << false << true;
    QTest::newRow("http .LOCAL") << "http://OFFICE.LOCAL" << false << true;
    QTest::newRow("http bare local") << "http://local" << false << false;
    QTest::newRow("http .local inside name") << "http://office.local.example.com" << false << false;
    QTest::newRow("loopback-looking name") << "http://127.0.0.1.example.com" << false << false;
    QTest::newRow("localhost subdomain") << "http://localhost.example.com" << false << false;
    QTest::newRow("private-looking name") << "http://10.0.0.1.example.com" << false << false;
    QTest::newRow("ftp loopback") << "ftp://127.0.0.1/" << false << false;
    QTest::newRow("no scheme") << "127.0.0.1:8080" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("https without host") << "https:///v1" << false << false;
}

void BaseUrlPolicyTest::rules()
{
    QFETCH(QString, url);
    QFETCH(bool, secureOrLoopback);
    QFETCH(bool, officeServer);

    const QUrl parsed(url);
    const Status<QString> cloud = BaseUrlPolicy::requireSecureOrLoopback(parsed);
    const Status<QString> office = BaseUrlPolicy::requireOfficeServerHost(parsed);
    // On a mismatch the message shows the refusal reason, or "allowed".
    QVERIFY2(cloud.hasValue() == secureOrLoopback, qPrintable(cloud.hasValue() ? QStringLiteral("allowed") : cloud.error()));
    QVERIFY2(office.hasValue() == officeServer, qPrintable(office.hasValue() ? QStringLiteral("allowed") : office.error()));
    // Any refusal from the secure-or-loopback check must carry a reason.
    if (!cloud)
        QVERIFY(!cloud.error().isEmpty());
}

void BaseUrlPolicyTest::reason_namesHostButNeverPathOrQuery()
{
    // The URL packs credentials, a port, a path, a query and a fragment. Only the host may appear
    // in the refusal.
    const QUrl url(QStringLiteral("http://user:pw@api.example.com:8080/v1/dictate?token=SECRET#frag"));
    const Status<QString> refused = BaseUrlPolicy::requireSecureOrLoopback(url);
    QVERIFY(!refused);
    QVERIFY2(refused.error().contains(QLatin1String("api.example.com")), qPrintable(refused.error()));
    for (const char *hidden : {"SECRET", "token", "dictate", "pw", "frag"})
        QVERIFY2(!refused.error().contains(QLatin1String(hidden)), qPrintable(refused.error()));
}

QTEST_GUILESS_MAIN(BaseUrlPolicyTest)
#include "BaseUrlPolicyTest.moc"
