#include "Hotkey/HotkeyMonitor.h"
#include "Hotkey/LinuxKeyCodes.h"
#include "Platform/X11/X11KeySource.h"
#include "Platform/X11/X11PasteKeyPoster.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/PrivateXServer.h"
#include "testlib/TempHome.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <chrono>
#include <optional>

#include <linux/input-event-codes.h>

using namespace murvane;

Q_DECLARE_METATYPE(murvane::TriggerKey)
Q_DECLARE_METATYPE(murvane::TriggerMode)

namespace {

int linuxKeyNamed(const QString &name)
{
    static const QHash<QString, int> keys{
        {"lalt", KEY_LEFTALT}, {"ralt", KEY_RIGHTALT}, {"esc", KEY_ESC}, {"f5", KEY_F5},
        {"f19", KEY_F19},      {"tab", KEY_TAB},       {"a", KEY_A},
    };
    return keys.value(name, -1);
}

// Passes the real source's events on to the monitor and counts them, so the test knows when the
// X server's events have arrived.
class CountingSource final : public KeyEventSource {
public:
    explicit CountingSource(std::unique_ptr<X11KeySource> inner) : m_inner(std::move(inner)) {}

    QString name() const override { return m_inner->name(); }
    bool start(Handler handler) override
    {
        return m_inner->start([this, handler](const KeyEvent &event) {
            ++seen;
            ownSeen += event.fromOwnDevice ? 1 : 0;
            lastTime = event.time;
            handler(event);
        });
    }
    bool isStarted() const override { return m_inner->isStarted(); }
    bool canReport(std::int64_t keyCode) const override { return m_inner->canReport(keyCode); }

    int seen = 0;
    int ownSeen = 0;
    std::optional<std::chrono::steady_clock::time_point> lastTime;

private:
    std::unique_ptr<X11KeySource> m_inner;
};

} // namespace

class X11KeySourceTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::unique_ptr<test::PrivateXServer> m_server;
    Display *m_poster = nullptr;
    CountingSource *m_source = nullptr;
    std::unique_ptr<HotkeyMonitor> m_monitor;
    bool m_recording = false;
    QStringList m_calls;
    std::optional<std::chrono::steady_clock::time_point> m_stoppedAt;
    // Top-level windows of the test's, by name, as an application would map them.
    QHash<QString, Window> m_windows;

    std::shared_ptr<XTestPostedKeys> m_postedKeys;

    // Sets up a monitor over a real X11 source. The test's own XTest keys stand for another XTest
    // client's (a remote desktop, an on-screen keyboard): they are the user's.
    void makeMonitor(X11KeySource::Reach reach = X11KeySource::Reach::everywhere)
    {
        m_postedKeys = std::make_shared<XTestPostedKeys>();
        auto x11 = std::make_unique<X11KeySource>(m_server->displayName(), m_postedKeys, reach);
        auto counting = std::make_unique<CountingSource>(std::move(x11));
        m_source = counting.get();
        m_monitor = std::make_unique<HotkeyMonitor>(std::move(counting));
        HotkeyMonitor *monitor = m_monitor.get();
        connect(monitor, &HotkeyMonitor::onStart, this, [this] { m_calls << "start"; m_recording = true; });
        connect(monitor, &HotkeyMonitor::onStop, this, [this](std::chrono::steady_clock::time_point keyTime) {
            m_calls << "stop";
            m_recording = false;
            m_stoppedAt = keyTime;
        });
        connect(monitor, &HotkeyMonitor::onCancel, this, [this] { m_calls << "cancel"; m_recording = false; });
        connect(monitor, &HotkeyMonitor::onUserKeyActivity, this, [this] { m_calls << "activity"; });
        m_monitor->setIsRecordingProvider([this] { return m_recording; });
    }

    // "+name" presses and "-name" releases a key through XTest, then waits until the source saw it
    // and the posted callbacks ran.
    bool post(const QString &step)
    {
        const int keycode = linuxKeyNamed(step.mid(1)) + 8;
        XTestFakeKeyEvent(m_poster, unsigned(keycode), step.startsWith('+'), 0);
        XSync(m_poster, 0);
        const int expected = m_source->seen + 1;
        if (!QTest::qWaitFor([&] { return m_source->seen >= expected; }, 5000))
            return false;
        QCoreApplication::sendPostedEvents();
        return true;
    }

    // The window manager's part, played by the test as weston and wlroots play it under XWayland:
    // the focus and the active window; None for neither (a Wayland window has the keyboard).
    void focus(Window window)
    {
        XSetInputFocus(m_poster, window, RevertToParent, CurrentTime);
        const Atom active = XInternAtom(m_poster, "_NET_ACTIVE_WINDOW", xlib::False);
        XChangeProperty(m_poster, DefaultRootWindow(m_poster), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&window), 1);
        XSync(m_poster, xlib::False);
    }

    // Side by side, each where the pointer can be put on it alone.
    Window openWindow(const QString &name)
    {
        const int x = 120 * int(m_windows.size());
        const Window window = XCreateSimpleWindow(m_poster, DefaultRootWindow(m_poster), x, 0, 100, 100, 0, 0, 0);
        XMapWindow(m_poster, window);
        XSync(m_poster, xlib::False);
        m_windows.insert(name, window);
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // A server of our own: keys other tests post in a shared session would mix with ours.
        m_server = std::make_unique<test::PrivateXServer>();
        if (!m_server->isRunning())
            QSKIP(qPrintable(m_server->error()));
        m_poster = XOpenDisplay(m_server->displayName().constData());
        QVERIFY(m_poster);
        int event = 0, error = 0, major = 0, minor = 0;
        QVERIFY(XTestQueryExtension(m_poster, &event, &error, &major, &minor));
    }

    void cleanupTestCase()
    {
        if (m_poster)
            XCloseDisplay(m_poster);
        m_server.reset();
    }

    void init()
    {
        m_calls.clear();
        m_recording = false;
        m_stoppedAt.reset();
    }

    void cleanup()
    {
        m_monitor.reset();
        for (const Window window : std::as_const(m_windows))
            XDestroyWindow(m_poster, window);
        m_windows.clear();
        focus(xlib::None);
        // The pointer on no window.
        XTestFakeMotionEvent(m_poster, 0, 600, 400, CurrentTime);
        XSync(m_poster, xlib::False);
    }

    void realKeysBecomeActions_data()
    {
        QTest::addColumn<TriggerKey>("key");
        QTest::addColumn<TriggerMode>("mode");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("calls");
        const auto hold = TriggerMode::holdToTalk;
        QTest::newRow("hold left Alt") << TriggerKey::leftOption() << hold << "+lalt -lalt" << "start stop";
        QTest::newRow("hold right Alt") << TriggerKey::rightOption() << hold << "+lalt -lalt +ralt -ralt"
                                        << "start stop";
        QTest::newRow("Escape cancels") << TriggerKey::leftOption() << hold << "+lalt +esc -esc -lalt"
                                        << "start cancel";
        QTest::newRow("Alt+Tab is a chord") << TriggerKey::leftOption() << hold << "+lalt +tab -tab -lalt"
                                            << "start activity cancel";
        QTest::newRow("tap F5") << TriggerKey::functionKey(96) << TriggerMode::tapToggle << "+f5 -f5 +a -a +f5 -f5"
                                << "start activity stop";
        QTest::newRow("hold F19") << TriggerKey::functionKey(80) << hold << "+f19 -f19" << "start stop";
    }

    void realKeysBecomeActions()
    {
        QFETCH(TriggerKey, key);
        QFETCH(TriggerMode, mode);
        QFETCH(QString, steps);
        QFETCH(QString, calls);
        makeMonitor();
        m_monitor->setTriggerKey(key);
        m_monitor->setMode(mode);
        QVERIFY(m_monitor->start());
        for (const QString &step : steps.split(' '))
            QVERIFY2(post(step), qPrintable(step));
        QCOMPARE(m_calls.join(' '), calls);
        QCOMPARE(m_source->ownSeen, 0);
    }

    // Our paste chord is seen but never acted on; another XTest client's keys right after it
    // start a take and count as typing.
    void onlyOurOwnXTestKeysAreIgnored()
    {
        makeMonitor();
        m_monitor->setTriggerKey(TriggerKey::leftOption());
        m_monitor->setMode(TriggerMode::holdToTalk);
        QVERIFY(m_monitor->start());
        X11PasteKeyPoster poster(QString::fromLatin1(m_server->displayName()), m_postedKeys);
        QVERIFY(poster.postPasteChord());
        QTRY_COMPARE(m_source->ownSeen, 4); // Ctrl and V, down and up
        QCoreApplication::sendPostedEvents();
        QVERIFY(m_calls.isEmpty());

        for (const QString step : {"+lalt", "+a", "-a", "-lalt"})
            QVERIFY2(post(step), qPrintable(step));
        QCOMPARE(m_source->ownSeen, 4);
        QCOMPARE(m_calls.join(' '), QStringLiteral("start activity cancel"));
    }

    // A release read late (the thread that reads keys was busy) still carries the time the X
    // server saw it, on our clock: the take it ends ends there.
    void aKeyReadLateKeepsItsOwnTime()
    {
        using namespace std::chrono;
        makeMonitor();
        QVERIFY(m_monitor->start());
        QVERIFY(post("+lalt"));
        const auto pressed = m_source->lastTime;
        QVERIFY(pressed);
        QVERIFY(*pressed <= steady_clock::now());

        const auto released = steady_clock::now();
        XTestFakeKeyEvent(m_poster, unsigned(linuxKeyNamed("lalt") + 8), 0, 0);
        XSync(m_poster, 0);
        QThread::msleep(800); // this thread reads the keys: held, it reads the release late
        const int expected = m_source->seen + 1;
        QTRY_VERIFY(m_source->seen >= expected);
        const auto early = duration_cast<milliseconds>(*m_source->lastTime - released).count();
        QVERIFY2(early > -50 && early < 300, qPrintable(QStringLiteral("%1 ms after it was posted").arg(early)));
    }

    // Where the keys reach X only while an X11 window has the keyboard (XWayland), the focus moves
    // while the key is held. "focus:B" gives window B the focus, "new:C" opens C with the focus,
    // "close:A" closes A and leaves the focus at the pointer root (weston, for about 2 s), "away"
    // gives it to no X11 window (a Wayland window, or the compositor's switcher), "pointer:B" puts
    // the pointer on B, "click" clicks where it is, "ask:B" has B ask to be activated, "wait:N"
    // waits N ms. A move to another open window is the compositor's window switch (its Alt+Tab,
    // whose Tab X never sees) only where nothing X saw explains it.
    void focusMovesWhileTheKeyIsHeld_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<bool>("endsWhereTheFocusLeft");
        QTest::newRow("the compositor switches to a window that was there: a shortcut")
            << "+lalt focus:B -lalt" << "start cancel" << false;
        QTest::newRow("the compositor takes the keyboard, then gives it to a window that was there: a shortcut")
            << "+lalt away focus:B -lalt" << "start cancel" << false;
        QTest::newRow("the pointer moves onto a window that was there, which gets the focus")
            << "+lalt pointer:B focus:B -lalt" << "start stop" << false;
        QTest::newRow("the pointer moves on after the focus moved") << "+lalt focus:B pointer:B -lalt" << "start stop"
                                                                    << false;
        QTest::newRow("a click on the window under the pointer") << "pointer:B +lalt click focus:B -lalt"
                                                                 << "start stop" << false;
        QTest::newRow("a window asks for the focus") << "+lalt ask:B focus:B -lalt" << "start stop" << false;
        QTest::newRow("the pointer stays on the window it was on") << "pointer:A +lalt focus:B -lalt" << "start cancel"
                                                                   << false;
        QTest::newRow("a new window takes the focus") << "+lalt new:C -lalt" << "start stop" << false;
        QTest::newRow("the focused window closes, another gets the focus after a pause")
            << "+lalt close:A wait:500 focus:B -lalt" << "start stop" << false;
        QTest::newRow("a dialog opens and closes") << "+lalt new:D close:D wait:500 focus:A -lalt" << "start stop"
                                                   << false;
        QTest::newRow("away and back with the key still down") << "+lalt away wait:500 focus:A -lalt"
                                                               << "start stop" << false;
        QTest::newRow("back with the key still down, past the away bound")
            << "+lalt away wait:500 focus:A wait:5000 -lalt" << "start stop" << false;
        QTest::newRow("away for good: let go when the focus left") << "+lalt away wait:6000 -lalt" << "start stop"
                                                                   << true;
    }

    void focusMovesWhileTheKeyIsHeld()
    {
        using namespace std::chrono;
        QFETCH(QString, steps);
        QFETCH(QString, calls);
        QFETCH(bool, endsWhereTheFocusLeft);
        openWindow(QStringLiteral("B"));
        focus(openWindow(QStringLiteral("A")));
        makeMonitor(X11KeySource::Reach::x11WindowsOnly);
        QVERIFY(m_monitor->start());
        std::optional<steady_clock::time_point> leftAt;
        std::optional<steady_clock::time_point> keyUpAt;
        for (const QString &step : steps.split(' ')) {
            const QString name = step.section(':', 1);
            if (step.startsWith('+') || step.startsWith('-')) {
                if (step.startsWith('-'))
                    keyUpAt = steady_clock::now();
                QVERIFY2(post(step), qPrintable(step));
            } else if (step.startsWith(QLatin1String("focus:"))) {
                focus(m_windows.value(name));
            } else if (step.startsWith(QLatin1String("pointer:"))) {
                XWindowAttributes attributes{};
                XGetWindowAttributes(m_poster, m_windows.value(name), &attributes);
                XTestFakeMotionEvent(m_poster, 0, attributes.x + 50, attributes.y + 50, CurrentTime);
                XSync(m_poster, xlib::False);
            } else if (step == QLatin1String("click")) {
                XTestFakeButtonEvent(m_poster, 1, xlib::True, CurrentTime);
                XTestFakeButtonEvent(m_poster, 1, xlib::False, CurrentTime);
                XSync(m_poster, xlib::False);
            } else if (step.startsWith(QLatin1String("ask:"))) {
                // As Qt and GTK ask the window manager to activate a window of theirs.
                XEvent ask{};
                ask.xclient.type = ClientMessage;
                ask.xclient.window = m_windows.value(name);
                ask.xclient.message_type = XInternAtom(m_poster, "_NET_ACTIVE_WINDOW", xlib::False);
                ask.xclient.format = 32;
                ask.xclient.data.l[0] = 1; // from an application
                XSendEvent(m_poster, DefaultRootWindow(m_poster), xlib::False,
                           SubstructureNotifyMask | SubstructureRedirectMask, &ask);
                XSync(m_poster, xlib::False);
            } else if (step.startsWith(QLatin1String("new:"))) {
                focus(openWindow(name));
            } else if (step.startsWith(QLatin1String("close:"))) {
                XDestroyWindow(m_poster, m_windows.take(name));
                XSetInputFocus(m_poster, PointerRoot, RevertToParent, CurrentTime);
                XSync(m_poster, xlib::False);
            } else if (step == QLatin1String("away")) {
                leftAt = steady_clock::now();
                focus(xlib::None);
            } else if (step.startsWith(QLatin1String("wait:"))) {
                QTest::qWait(name.toInt());
            }
        }
        QTRY_COMPARE(m_calls.join(' '), calls);
        if (!m_stoppedAt)
            return;
        QVERIFY(keyUpAt);
        if (!endsWhereTheFocusLeft) {
            // At the key-up, however the focus went meanwhile.
            QVERIFY2(*m_stoppedAt >= *keyUpAt - 50ms,
                     qPrintable(QStringLiteral("%1 ms before the key-up")
                                    .arg(duration_cast<milliseconds>(*keyUpAt - *m_stoppedAt).count())));
            return;
        }
        // Ended as of the moment the focus was seen leaving, not at the key-up seconds later.
        QVERIFY(leftAt);
        QVERIFY(*m_stoppedAt >= *leftAt);
        QVERIFY(*m_stoppedAt < *keyUpAt - X11KeySource::awayLimit / 2);
    }

    void reportsWhatItCanSee()
    {
        X11KeySource source(m_server->displayName());
        QVERIFY(source.start([](const KeyEvent &) {}));
        QVERIFY(source.isStarted());
        QVERIFY(source.canReport(80));
        QVERIFY(source.canReport(murvane::KeyCode::rightOption));
        QVERIFY(!source.canReport(murvane::KeyCode::fnGlobe)); // beyond the X keycode range
        QVERIFY(!source.canReport(121));
    }

    void failsCleanlyWithoutAServer()
    {
        QString why;
        QVERIFY(!X11KeySource::probe(":4711", &why));
        QCOMPARE(why, QStringLiteral("cannot open the X display"));
        X11KeySource source(":4711");
        QVERIFY(!source.start([](const KeyEvent &) {}));
        QVERIFY(!source.isStarted());
    }
};

QTEST_GUILESS_MAIN(X11KeySourceTest)
#include "X11KeySourceTest.moc"
