// The overlay on a real desktop: while it shows over a GTK text editor that the user types into,
// the editor stays the active window and every typed key lands in its text. Needs the desktop
// session (X display with a window manager, session D-Bus, AT-SPI, xdotool, mousepad) and fails
// without it.

#include "App/OverlayModel.h"
#include "App/OverlayPanel.h"
#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "testlib/TempHome.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MurvanePlugin)

using namespace murvane;

namespace {

// Runs a command to its end and returns what it printed, trimmed; empty when it failed.
QString run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
}

bool accessibilityBusIsUp()
{
    return run(QStringLiteral("dbus-send"),
               {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"})
        .contains(QLatin1String("boolean true"));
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

class OverlayFocusDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    QProcess m_busLauncher;
    QProcess m_editor;
    QString m_editorWindow;
    QString m_toolkitAccessibilityBefore;

    std::optional<QString> editorText(AtSpiFocusedTextReader &reader)
    {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        reader.focusedText(m_editor.processId(), this, [answer](std::optional<QString> text) { *answer = std::move(text); });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000))
            return QStringLiteral("(no answer)");
        return **answer;
    }

    static bool type(const QString &text)
    {
        return QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "15", text}) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "needs an X display and a session bus: run under scripts/desktop-session");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(!run(QStringLiteral("xdotool"), {"version"}).isEmpty(), "xdotool is not installed");
        // Desktop accessibility on, as the app itself switches it on: our own windows join the bus too.
        // Read before the temporary home hides the desktop's settings (they are written to the real ones).
        const QStringList toolkitAccessibility{"org.gnome.desktop.interface", "toolkit-accessibility"};
        m_toolkitAccessibilityBefore = run(QStringLiteral("gsettings"), QStringList{"get"} + toolkitAccessibility);
        QVERIFY2(!m_toolkitAccessibilityBefore.isEmpty(), "gsettings cannot read the desktop's settings");
        QCOMPARE(QProcess::execute(QStringLiteral("gsettings"), QStringList{"set"} + toolkitAccessibility + QStringList{"true"}), 0);

        m_home = std::make_unique<test::TempHome>();

        if (!accessibilityBusIsUp()) {
            m_busLauncher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
            QVERIFY2(m_busLauncher.waitForStarted(5000), "at-spi2-core is not installed");
            QTRY_VERIFY_WITH_TIMEOUT(accessibilityBusIsUp(), 10000);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
        m_editor.setProcessEnvironment(environment);
        m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_editor.start(QStringLiteral("mousepad"), {m_home->path() + QStringLiteral("/note.txt")});
        QVERIFY2(m_editor.waitForStarted(5000), "mousepad is not installed (scripts/install-deps)");
        const QString pid = QString::number(m_editor.processId());
        QTRY_VERIFY_WITH_TIMEOUT(!(m_editorWindow = run(QStringLiteral("xdotool"),
                                                        {"search", "--onlyvisible", "--pid", pid})
                                                        .section(u'\n', 0, 0))
                                      .isEmpty(),
                                 15000);
        QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", "--sync", m_editorWindow});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), m_editorWindow, 5000);
    }

    void cleanupTestCase()
    {
        stop(m_editor);
        if (!m_toolkitAccessibilityBefore.isEmpty())
            QProcess::execute(QStringLiteral("gsettings"), {"set", "org.gnome.desktop.interface", "toolkit-accessibility",
                                                            m_toolkitAccessibilityBefore});
        stop(m_busLauncher);
    }

    void editorKeepsFocusAndEveryKey()
    {
        AtSpiFocusedTextReader reader;
        QTRY_VERIFY_WITH_TIMEOUT(reader.isListening(), 5000);

        QVERIFY(type(QStringLiteral("typed before ")));
        QTRY_COMPARE_WITH_TIMEOUT(editorText(reader), std::optional(QStringLiteral("typed before ")), 10000);

        OverlayModel model;
        model.setState(OverlayState::recording);
        model.setLevel(0.5);
        model.setCaption(QStringLiteral("typed before"));
        OverlayPanel panel(model);
        QVERIFY2(panel.loadError().isEmpty(), qPrintable(panel.loadError()));
        panel.orderFront();
        QQuickWindow *window = panel.window();
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 5000);
        const QString overlayWindow = QString::number(window->winId());

        // The window manager has had its chance to hand focus to the new window: it must not.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(100);
            QCOMPARE(activeWindow(), m_editorWindow);
        }
        QVERIFY(activeWindow() != overlayWindow);
        QVERIFY(!window->isActive());

        QVERIFY(type(QStringLiteral("and during")));
        QCOMPARE(activeWindow(), m_editorWindow);
        panel.orderOut();
        QVERIFY(!window->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(editorText(reader), std::optional(QStringLiteral("typed before and during")), 10000);
        QCOMPARE(activeWindow(), m_editorWindow);
    }
};

QTEST_MAIN(OverlayFocusDesktopTest)
#include "OverlayFocusDesktopTest.moc"
