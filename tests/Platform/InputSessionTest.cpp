#include "Platform/Linux/InputSession.h"
#include "Platform/Linux/KeyEventSourceFactory.h"
#include "Platform/Linux/SystemPermissionChecker.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include "Support/Log.h"

#include <QTest>

using namespace murvane;
using Kind = KeySourceChoice::Kind;

Q_DECLARE_METATYPE(murvane::InputSessionFacts)
Q_DECLARE_METATYPE(murvane::KeySourceChoice::Kind)
Q_DECLARE_METATYPE(murvane::KeyReach)
Q_DECLARE_METATYPE(murvane::PastePath)
Q_DECLARE_METATYPE(murvane::FocusedWindowKind)

namespace {

// The sessions, each with or without a readable keyboard under /dev/input and a writable /dev/uinput.
InputSessionFacts x11Session(int keyboards, bool uinput)
{
    return {":0", false, true, {}, true, keyboards, uinput};
}
InputSessionFacts waylandWithXWayland(int keyboards, bool uinput)
{
    return {":1", true, true, {}, true, keyboards, uinput};
}
InputSessionFacts waylandAlone(int keyboards, bool uinput)
{
    return {{}, true, false, {}, false, keyboards, uinput};
}
InputSessionFacts console(int keyboards, bool uinput)
{
    return {{}, false, false, {}, false, keyboards, uinput};
}

PermissionGrant grant(KeyReach reach)
{
    switch (reach) {
    case KeyReach::everywhere:
        return {PermissionStatus::granted, PermissionScope::everywhere};
    case KeyReach::x11Windows:
        return {PermissionStatus::granted, PermissionScope::x11WindowsOnly};
    case KeyReach::nowhere:
        break;
    }
    return {PermissionStatus::denied, PermissionScope::everywhere};
}

} // namespace

class InputSessionTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

private slots:
    // What watches the key and how far it sees, what the permissions say, and how a chord reaches
    // an X11 or a Wayland window: one answer per session, the three never at odds.
    void keySourcePermissionsAndPastePathsAgree_data()
    {
        QTest::addColumn<InputSessionFacts>("facts");
        QTest::addColumn<Kind>("source");
        QTest::addColumn<KeyReach>("keys");
        QTest::addColumn<PastePath>("intoX11Window");
        QTest::addColumn<PastePath>("intoWaylandWindow");
        QTest::addColumn<KeyReach>("paste");
        using P = PastePath;
        using R = KeyReach;
        // In an X11 session every window is an X11 one.
        for (const auto &[keyboards, uinput] : {std::pair{0, false}, {0, true}, {1, false}, {1, true}}) {
            const QByteArray devices = QByteArray(keyboards ? "keyboard" : "no keyboard")
                + (uinput ? ", uinput" : ", no uinput");
            QTest::addRow("X11, %s", devices.constData())
                << x11Session(keyboards, uinput) << Kind::x11 << R::everywhere << P::xTest << P::xTest << R::everywhere;
        }
        QTest::newRow("X11 without XTest, uinput")
            << InputSessionFacts{":0", false, true, {}, false, 0, true} << Kind::x11 << R::everywhere << P::uinput
            << P::uinput << R::everywhere;
        QTest::newRow("X11 without XTest or uinput")
            << InputSessionFacts{":0", false, true, {}, false, 0, false} << Kind::x11 << R::everywhere << P::none
            << P::none << R::nowhere;
        // XWayland sees and posts keys while an X11 window has the focus; the devices reach the rest.
        QTest::newRow("Wayland+XWayland, no keyboard, no uinput")
            << waylandWithXWayland(0, false) << Kind::x11 << R::x11Windows << P::xTest << P::none << R::x11Windows;
        QTest::newRow("Wayland+XWayland, no keyboard, uinput")
            << waylandWithXWayland(0, true) << Kind::x11 << R::x11Windows << P::xTest << P::uinput << R::everywhere;
        QTest::newRow("Wayland+XWayland, keyboard, no uinput")
            << waylandWithXWayland(1, false) << Kind::evdev << R::everywhere << P::xTest << P::none << R::x11Windows;
        QTest::newRow("Wayland+XWayland, keyboard, uinput")
            << waylandWithXWayland(1, true) << Kind::evdev << R::everywhere << P::xTest << P::uinput << R::everywhere;
        // Without any X display only the devices work.
        for (const auto &[name, session] : {std::pair{"Wayland alone", &waylandAlone}, {"console", &console}}) {
            QTest::addRow("%s, no keyboard, no uinput", name)
                << session(0, false) << Kind::evdev << R::nowhere << P::none << P::none << R::nowhere;
            QTest::addRow("%s, no keyboard, uinput", name)
                << session(0, true) << Kind::evdev << R::nowhere << P::uinput << P::uinput << R::everywhere;
            QTest::addRow("%s, keyboard, no uinput", name)
                << session(1, false) << Kind::evdev << R::everywhere << P::none << P::none << R::nowhere;
            QTest::addRow("%s, keyboard, uinput", name)
                << session(1, true) << Kind::evdev << R::everywhere << P::uinput << P::uinput << R::everywhere;
        }
    }

    void keySourcePermissionsAndPastePathsAgree()
    {
        QFETCH(InputSessionFacts, facts);
        QFETCH(Kind, source);
        QFETCH(KeyReach, keys);
        QFETCH(PastePath, intoX11Window);
        QFETCH(PastePath, intoWaylandWindow);
        QFETCH(KeyReach, paste);

        const KeySourceChoice choice = chooseKeySource(facts);
        QCOMPARE(choice.kind, source);
        QCOMPARE(choice.reach, keys);
        QCOMPARE(SystemPermissionChecker::inputMonitoringIn(facts), grant(keys));

        QCOMPARE(choosePasteRoute(facts, FocusedWindowKind::x11).path, intoX11Window);
        QCOMPARE(choosePasteRoute(facts, FocusedWindowKind::wayland).path, intoWaylandWindow);
        QCOMPARE(pasteReach(facts), paste);
        QCOMPARE(SystemPermissionChecker::accessibilityIn(facts), grant(paste));
    }

    void saysWhyThisKeySource_data()
    {
        QTest::addColumn<InputSessionFacts>("facts");
        QTest::addColumn<QString>("reason");
        QTest::newRow("X11 session") << x11Session(2, false) << "X11 session on DISPLAY=:0";
        QTest::newRow("Wayland: X11 would see only X11 windows")
            << waylandWithXWayland(1, false)
            << "Wayland session, where X11 sees keys only in X11 windows; 1 keyboard under /dev/input";
        QTest::newRow("Wayland without readable devices: X11 is better than nothing")
            << waylandWithXWayland(0, false)
            << "Wayland session without a readable keyboard under /dev/input (join the input group): keys are "
               "seen only in X11 windows";
        QTest::newRow("no display") << console(3, false) << "no X display; 3 keyboards under /dev/input";
        QTest::newRow("X server without XInput 2")
            << InputSessionFacts{":1", false, false, "the X server lacks XInput 2.1", false, 1, false}
            << "X11 unusable: the X server lacks XInput 2.1; 1 keyboard under /dev/input";
        QTest::newRow("nothing can be watched")
            << waylandAlone(0, false)
            << "no X display, and no readable keyboard under /dev/input (join the input group): the dictation "
               "key cannot be watched";
    }

    void saysWhyThisKeySource()
    {
        QFETCH(InputSessionFacts, facts);
        QFETCH(QString, reason);
        QCOMPARE(chooseKeySource(facts).reason, reason);
    }

    // The log names what stands in the way, and XWayland's XTest is never called missing.
    void saysWhyThisPastePath_data()
    {
        QTest::addColumn<InputSessionFacts>("facts");
        QTest::addColumn<FocusedWindowKind>("focused");
        QTest::addColumn<QString>("reason");
        QTest::newRow("X11 session") << x11Session(0, false) << FocusedWindowKind::x11 << "X11 session on DISPLAY=:0";
        QTest::newRow("XWayland window") << waylandWithXWayland(0, false) << FocusedWindowKind::x11
                                         << "the focused window is an X11 window (XWayland on DISPLAY=:1)";
        QTest::newRow("Wayland window, uinput")
            << waylandWithXWayland(0, true) << FocusedWindowKind::wayland << "the focused window is a Wayland window";
        QTest::newRow("Wayland window, no uinput")
            << waylandWithXWayland(0, false) << FocusedWindowKind::wayland
            << "the focused window is a Wayland window and /dev/uinput is not writable";
        QTest::newRow("X11 display without XTest")
            << InputSessionFacts{":0", false, true, {}, false, 0, false} << FocusedWindowKind::x11
            << "the X display has no XTest and /dev/uinput is not writable";
        QTest::newRow("no display") << console(0, false) << FocusedWindowKind::wayland
                                    << "no X display and /dev/uinput is not writable";
    }

    void saysWhyThisPastePath()
    {
        QFETCH(InputSessionFacts, facts);
        QFETCH(FocusedWindowKind, focused);
        QFETCH(QString, reason);
        QCOMPARE(choosePasteRoute(facts, focused).reason, reason);
    }

    void logsWhichSourceAndWhy()
    {
        auto sink = std::make_shared<test::RecordingLogSink>();
        Log::setSystemSink(sink);
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        const auto source = makeKeyEventSource(std::make_shared<XTestPostedKeys>());
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QVERIFY(source);
        QCOMPARE(source->name(), QStringLiteral("evdev"));
        const auto lines = sink->entriesIn("hotkey");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().message.startsWith("key source: evdev (no X display"), qPrintable(lines.first().message));
        Log::setSystemSink(nullptr);
    }
};

QTEST_GUILESS_MAIN(InputSessionTest)
#include "InputSessionTest.moc"
