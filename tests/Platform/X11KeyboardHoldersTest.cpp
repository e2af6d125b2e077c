// What holds the keyboard, on an X server of the test's own (no window manager): another client's
// active grab, a mapped window of a password prompt's class, and the wait for that window to go.
// The check leaves the focused window alone: a window listening for XInput2 focus events, as GTK
// does, hears nothing of it.

#include "Platform/X11/X11KeyboardHolders.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/PrivateXServer.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

bool isPrompt(const QString &instance, const QString &)
{
    return instance == QLatin1String("gcr-prompter");
}

} // namespace

class X11KeyboardHoldersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PrivateXServer> m_server;
    Display *m_display = nullptr; // the focused window's client
    Display *m_other = nullptr;   // another program's
    int m_xiOpcode = 0;

    Window mappedWindow(Display *display, const char *instance)
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
        XClassHint hint{const_cast<char *>(instance), const_cast<char *>("Class")};
        XSetClassHint(display, window, &hint);
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify);
        return window;
    }

    // XInput2 focus events that reached the focused window's client.
    int focusEventsHeard()
    {
        XSync(m_display, xlib::False);
        int heard = 0;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            heard += event.type == GenericEvent && event.xcookie.extension == m_xiOpcode
                && (event.xcookie.evtype == XI_FocusIn || event.xcookie.evtype == XI_FocusOut);
        }
        return heard;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<test::PrivateXServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        m_display = XOpenDisplay(m_server->displayName().constData());
        m_other = XOpenDisplay(m_server->displayName().constData());
        QVERIFY(m_display && m_other);
        int event = 0, error = 0;
        QVERIFY(XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error));
    }

    void cleanupTestCase()
    {
        for (Display *display : {m_display, m_other})
            if (display)
                XCloseDisplay(display);
    }

    void grabsAndPromptsAreSeenAndTheFocusIsLeftAlone()
    {
        const Window editor = mappedWindow(m_display, "editor");
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_FocusIn);
        XISetMask(bits, XI_FocusOut);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(m_display, editor, &mask, 1);
        XSetInputFocus(m_display, editor, RevertToParent, CurrentTime);
        (void)focusEventsHeard();

        X11KeyboardHolders holders(m_server->displayName());
        QVERIFY(holders.isAvailable());
        QVERIFY(!holders.holders(isPrompt).any());
        QCOMPARE(focusEventsHeard(), 0);

        // Another program grabs the keyboard on a window of its own.
        const Window dialog = mappedWindow(m_other, "dialog");
        QCOMPARE(XGrabKeyboard(m_other, dialog, xlib::True, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
        XSync(m_other, xlib::False);
        KeyboardHolders held = holders.holders(isPrompt);
        QVERIFY(held.grabbed);
        QVERIFY(!held.promptShown);
        XUngrabKeyboard(m_other, CurrentTime);
        XSync(m_other, xlib::False);
        (void)focusEventsHeard();

        // A prompt's window on screen, grabbing nothing; the focus stays in the editor.
        const Window prompt = mappedWindow(m_other, "gcr-prompter");
        held = holders.holders(isPrompt);
        QVERIFY(held.promptShown);
        QVERIFY(!held.grabbed);
        QCOMPARE(focusEventsHeard(), 0);

        // A wait for it ends when it goes, not at the bound.
        std::optional<KeyboardHolders> after;
        holders.whenPromptsGone(isPrompt, 60s, [&after](KeyboardHolders left) { after = left; });
        QTest::qWait(50);
        QVERIFY(!after);
        XUnmapWindow(m_other, prompt);
        XSync(m_other, xlib::False);
        QTRY_VERIFY_WITH_TIMEOUT(after.has_value(), 10000);
        QVERIFY(!after->any());

        // One that stays ends at the bound, saying so.
        XMapWindow(m_other, prompt);
        XSync(m_other, xlib::False);
        QTRY_VERIFY(holders.holders(isPrompt).promptShown);
        after.reset();
        holders.whenPromptsGone(isPrompt, 200ms, [&after](KeyboardHolders left) { after = left; });
        QTRY_VERIFY_WITH_TIMEOUT(after.has_value(), 10000);
        QVERIFY(after->promptShown);
        QCOMPARE(focusEventsHeard(), 0);
    }
};

QTEST_MAIN(X11KeyboardHoldersTest)
#include "X11KeyboardHoldersTest.moc"
