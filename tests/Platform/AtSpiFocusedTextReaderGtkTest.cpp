// The reader inside a GUI application on X11 with desktop accessibility switched on, as the app
// runs once it has asked for accessibility: our own windows are on the accessibility bus, and the
// GTK editor it reads answers over a direct connection of its own. Runs under
// scripts/desktop-session (X display with a window manager, session D-Bus, xdotool, mousepad).

#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "testlib/TempHome.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

#include <glib.h>

using namespace murvane;

namespace {

// GLib's complaints from any thread: libatspi run from two threads at once trips its own checks
// (a source of its unreffed twice) long before it crashes.
std::atomic<int> glibCriticals{0};

void countCritical(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    ++glibCriticals;
    g_log_default_handler(domain, level, message, nullptr);
}

// Runs a command to its end and returns what it printed, trimmed; empty when it failed.
QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString launcherCall(const QStringList &arguments)
{
    return run(QStringLiteral("dbus-send"), QStringList{"--session", "--print-reply", "--dest=org.a11y.Bus",
                                                        "/org/a11y/bus"} + arguments);
}

bool accessibilityBusIsUp()
{
    return run(QStringLiteral("dbus-send"),
               {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"})
        .contains(QLatin1String("boolean true"));
}

std::optional<bool> accessibilityEnabled()
{
    const QString reply = launcherCall({"org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status",
                                        "string:IsEnabled"});
    if (reply.contains(QLatin1String("boolean true")))
        return true;
    if (reply.contains(QLatin1String("boolean false")))
        return false;
    return std::nullopt;
}

bool setAccessibilityEnabled(bool on)
{
    return !launcherCall({"org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                          on ? "variant:boolean:true" : "variant:boolean:false"})
                .isNull();
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

class AtSpiFocusedTextReaderGtkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    QProcess m_busLauncher;
    std::optional<bool> m_enabledBefore;
    QProcess m_editor;
    QString m_editorWindow;

    std::optional<QString> editorText(AtSpiFocusedTextReader &reader)
    {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        reader.focusedText(m_editor.processId(), this, [answer](std::optional<QString> text) { *answer = std::move(text); });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000))
            return QStringLiteral("(no answer)");
        return **answer;
    }

    static bool activate(const QString &window)
    {
        QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
        return QTest::qWaitFor([&] { return run(QStringLiteral("xdotool"), {"getactivewindow"}) == window; }, 5000);
    }

    static bool type(const QString &text)
    {
        return QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "10", text}) == 0;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs an X display and a session bus: run under scripts/desktop-session");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(!run(QStringLiteral("xdotool"), {"version"}).isEmpty(), "xdotool is not installed");
        m_home = std::make_unique<test::TempHome>();

        // A launcher of our own keeps its settings in memory; one already running is switched back
        // to what it was at the end.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        if (!accessibilityBusIsUp()) {
            m_busLauncher.setProcessEnvironment(environment);
            m_busLauncher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
            QVERIFY2(m_busLauncher.waitForStarted(5000), "at-spi2-core is not installed");
            QTRY_VERIFY_WITH_TIMEOUT(accessibilityBusIsUp(), 10000);
        }
        m_enabledBefore = accessibilityEnabled();
        QVERIFY(m_enabledBefore);
        // What asking for accessibility does: every toolkit, ours included, joins the bus.
        QVERIFY(setAccessibilityEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);

        environment.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
        m_editor.setProcessEnvironment(environment);
        m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_editor.start(QStringLiteral("mousepad"), {m_home->path() + QStringLiteral("/note.txt")});
        QVERIFY2(m_editor.waitForStarted(5000), "mousepad is not installed (scripts/install-deps)");
        const QString pid = QString::number(m_editor.processId());
        QTRY_VERIFY_WITH_TIMEOUT(
            !(m_editorWindow = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", pid}).section(u'\n', 0, 0))
                 .isEmpty(),
            15000);
        QVERIFY(activate(m_editorWindow));
    }

    void cleanupTestCase()
    {
        stop(m_editor);
        if (m_enabledBefore)
            setAccessibilityEnabled(*m_enabledBefore);
        stop(m_busLauncher);
    }

    // Reads keep coming while focus moves between the editor and a window of ours, whose own
    // accessibility answers on the main thread meanwhile.
    void readsTheEditorWhileOurWindowsTakeTurns()
    {
        glibCriticals = 0;
        const guint handler = g_log_set_handler("GLib", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                countCritical, nullptr);
        const auto removeHandler = qScopeGuard([handler] { g_log_remove_handler("GLib", handler); });
        AtSpiFocusedTextReader reader;
        QTRY_VERIFY_WITH_TIMEOUT(reader.isListening(), 5000);

        QLineEdit ours;
        ours.setText(QStringLiteral("our own text"));
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        const QString ourWindow = QString::number(ours.winId());
        QString expected;
        for (int round = 0; round < 6; ++round) {
            QVERIFY(activate(m_editorWindow));
            const QString word = QStringLiteral("word%1 ").arg(round);
            QVERIFY(type(word));
            expected += word;
            QTRY_COMPARE_WITH_TIMEOUT(editorText(reader), std::optional(expected), 10000);

            QVERIFY(activate(ourWindow));
            QTRY_VERIFY_WITH_TIMEOUT(ours.hasFocus(), 5000);
            for (int i = 0; i < 20; ++i)
                QCOMPARE(editorText(reader), std::optional(expected));
        }
        QCOMPARE(glibCriticals.load(), 0);
    }
};

int main(int argc, char *argv[])
{
    // A real X11 application, as the app is (tests otherwise run offscreen).
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    AtSpiFocusedTextReaderGtkTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "AtSpiFocusedTextReaderGtkTest.moc"
