// The reader inside a GUI application on X11 with desktop accessibility switched on, as the app
// runs once it has asked for accessibility: our own windows are on the accessibility bus, and the
// GTK editor it reads answers over a direct connection of its own. Runs under
// scripts/desktop-session (X display with a window manager, session D-Bus, xdotool, mousepad) and
// fails without it.

#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "testlib/DesktopCommands.h"
#include "testlib/GtkEditorDesktopFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

#include <glib.h>

using namespace murvane;

namespace {

// GLib's complaints from any thread: libatspi run from two threads at once trips its own checks (a
// source of its unreffed twice) long before it crashes.
std::atomic<int> glibCriticals{0};

void countCritical(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    ++glibCriticals;
    g_log_default_handler(domain, level, message, nullptr);
}

} // namespace

class AtSpiFocusedTextReaderGtkTest : public test::GtkEditorDesktopFixture {
    Q_OBJECT

private slots:
    // Reads keep coming while focus moves between the editor and a window of ours, whose own
    // accessibility answers on the main thread meanwhile.
    void readsTheEditorWhileOurWindowsTakeTurns()
    {
        glibCriticals = 0;
        const guint handler = g_log_set_handler(
            "GLib", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), countCritical, nullptr);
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
            QVERIFY(test::activateWindow(m_desktop->editor.window()));
            const QString word = QStringLiteral("word%1 ").arg(round);
            QVERIFY(test::typeText(word));
            expected += word;
            QTRY_COMPARE_WITH_TIMEOUT(m_desktop->editor.focusedText(reader), std::optional(expected), 10000);

            QVERIFY(test::activateWindow(ourWindow));
            QTRY_VERIFY_WITH_TIMEOUT(ours.hasFocus(), 5000);
            for (int i = 0; i < 20; ++i)
                QCOMPARE(m_desktop->editor.focusedText(reader), std::optional(expected));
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
