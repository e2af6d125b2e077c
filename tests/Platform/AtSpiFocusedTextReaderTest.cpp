// Reads the focused field of another process over a private accessibility bus that the test
// starts itself. Runs under scripts/desktop-session (X display and session D-Bus).

#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <unistd.h>

using namespace murvane;

namespace {

const QString rememberedLine = QStringLiteral("remember this line");

// Asks the session bus whether our launcher holds its name yet; calling the launcher itself would
// have D-Bus start another one.
bool accessibilityBusIsUp()
{
    QProcess query;
    query.start(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"});
    return query.waitForFinished(2000) && query.readAllStandardOutput().contains("boolean true");
}

} // namespace

class AtSpiFocusedTextReaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    QProcess m_busLauncher;
    std::unique_ptr<AtSpiFocusedTextReader> m_reader;
    std::unique_ptr<test::TextWindowProcess> m_window;

    std::optional<QString> read() { return m_reader->focusedText(m_window->pid()); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs an X display and a session bus: run under scripts/desktop-session");
        if (test::TextWindowProcess::program().isEmpty())
            QSKIP("MURVANE_TEXT_WINDOW is not set (run through ctest)");
        m_home = std::make_unique<test::TempHome>();

        m_busLauncher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
        QVERIFY2(m_busLauncher.waitForStarted(5000), "at-spi2-core is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(accessibilityBusIsUp(), 10000);

        m_reader = std::make_unique<AtSpiFocusedTextReader>();
        QVERIFY(m_reader->isListening());

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("MURVANE_TEXT_WINDOW_TEXT"), rememberedLine);
        m_window = std::make_unique<test::TextWindowProcess>();
        QVERIFY(m_window->start({}, environment));
        m_window->send(QStringLiteral("set"), QStringLiteral("secret"), QStringLiteral("hunter2"));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_reader.reset();
        if (m_busLauncher.state() != QProcess::NotRunning) {
            m_busLauncher.terminate();
            if (!m_busLauncher.waitForFinished(5000))
                m_busLauncher.kill();
        }
    }

    void init()
    {
        m_window->send(QStringLiteral("focus"), QStringLiteral("field"));
        QTRY_COMPARE_WITH_TIMEOUT(read(), std::optional(rememberedLine), 10000);
    }

    void readsTheLiveValue()
    {
        m_window->send(QStringLiteral("set"), QStringLiteral("field"), QStringLiteral("edited by the user"));
        QTRY_COMPARE(read(), std::optional(QStringLiteral("edited by the user")));
        m_window->send(QStringLiteral("set"), QStringLiteral("field"), rememberedLine);
        QTRY_COMPARE(read(), std::optional(rememberedLine));
    }

    // Once focus has moved away from the plain field, the read must be none, and a password must
    // never come through, not even for a moment.
    void readsNone_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::newRow("password field") << "secret";
        QTest::newRow("password field exposing its text") << "leaky-secret";
        QTest::newRow("empty field") << "blank";
        QTest::newRow("slider (no text)") << "slider";
    }
    void readsNone()
    {
        QFETCH(QString, widget);
        m_window->send(QStringLiteral("focus"), widget);
        std::optional<QString> value;
        bool passwordSeen = false;
        QVERIFY(QTest::qWaitFor([&] {
            value = read();
            passwordSeen = passwordSeen || value == std::optional(QStringLiteral("hunter2"));
            return value != std::optional(rememberedLine);
        }, 10000));
        QVERIFY(!passwordSeen);
        QCOMPARE(value, std::nullopt);
    }

    void readsNoneForAnotherProcess()
    {
        QCOMPARE(m_reader->focusedText(qint64(::getpid())), std::nullopt);
        QCOMPARE(m_reader->focusedText(0), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(AtSpiFocusedTextReaderTest)
#include "AtSpiFocusedTextReaderTest.moc"
