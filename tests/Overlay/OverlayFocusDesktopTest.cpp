// The overlay on a real desktop: while it shows over a GTK text editor that the user types into,
// the editor stays the active window, every typed key lands in its text, and the overlay stays
// above it, also once the editor is activated again. Needs the desktop
// session (X display with a window manager, session D-Bus, AT-SPI, xdotool, mousepad) and fails
// without it.

#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayPanel.h"
#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/DesktopCommands.h"
#include "testlib/GtkEditorDesktopFixture.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

using namespace murvane;

namespace {

// The window drawn above every other: the last child of the root.
QString topmostWindow()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    Window root = xlib::None, parent = xlib::None;
    Window *children = nullptr;
    unsigned int count = 0;
    QString top;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && count > 0)
        top = QString::number(children[count - 1]);
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return top;
}

} // namespace

class OverlayFocusDesktopTest : public test::GtkEditorDesktopFixture {
    Q_OBJECT

private slots:
    void editorKeepsFocusAndEveryKey()
    {
        const QString editorWindow = m_desktop->editor.window();
        AtSpiFocusedTextReader reader;
        QTRY_VERIFY_WITH_TIMEOUT(reader.isListening(), 5000);

        QVERIFY(test::typeText(QStringLiteral("typed before "), 15));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_desktop->editor.focusedText(reader), std::optional(QStringLiteral("typed before ")), 10000);

        OverlayModel model;
        model.setState(OverlayState::recording);
        model.setLevel(0.5);
        model.setCaption(QStringLiteral("typed before"));
        QQmlEngine engine;
        OverlayPanel panel(engine, model, nullptr);
        QVERIFY2(panel.loadError().isEmpty(), qPrintable(panel.loadError()));
        panel.orderFront();
        QQuickWindow *window = panel.window();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isPreparing() && window->isExposed(), 60000);
        const QString overlayWindow = QString::number(window->winId());

        // The window manager has had its chance to hand focus to the new window: it must not.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(100);
            QCOMPARE(test::activeWindow(), editorWindow);
        }
        QVERIFY(test::activeWindow() != overlayWindow);
        QVERIFY(!window->isActive());

        QCOMPARE(topmostWindow(), overlayWindow);
        QVERIFY(test::activateWindow(editorWindow));
        QTest::qWait(200);
        QCOMPARE(topmostWindow(), overlayWindow);

        QVERIFY(test::typeText(QStringLiteral("and during"), 15));
        QCOMPARE(test::activeWindow(), editorWindow);
        panel.orderOut();
        QVERIFY(!window->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(
            m_desktop->editor.focusedText(reader), std::optional(QStringLiteral("typed before and during")), 10000);
        QCOMPARE(test::activeWindow(), editorWindow);
    }
};

QTEST_MAIN(OverlayFocusDesktopTest)
#include "OverlayFocusDesktopTest.moc"
#include "Views/LinkedModules.h"
