/*
 * Checks the Linux paste backends. Under Wayland, the frontmost-application source and mouse
 * monitor refuse to install the continuity observers, so PasteContinuity keeps no record.
 * SessionPasteKeyPoster asks a focus callback on each call and routes the chord to the XTest
 * poster, the uinput poster or nowhere. A uinput poster on a missing device node can neither post
 * nor report its path writable.
 */
#include "Injection/PasteContinuity.h"
#include "Injection/PasteContinuityObservers.h"
#include "Platform/Linux/PasteBackends.h"
#include "Platform/Linux/SessionPasteKeyPoster.h"
#include "Platform/Uinput/UinputPasteKeyPoster.h"
#include "testlib/FakeKeyPoster.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;

class PasteBackendsTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

private slots:
    // Under Wayland X11 sees only XWayland windows: no click or switch can be trusted, so the
    // continuity record is not kept and no blank is guessed.
    void waylandKeepsNoContinuityRecord()
    {
        // Both backends are created while WAYLAND_DISPLAY is set, and the variable is restored
        // before they are used, so the Wayland behaviour is fixed at construction.
        const QByteArray previous = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", "wayland-murvane-test");
        auto applications = PasteBackends::makeFrontmostApplicationSource();
        auto mouse = PasteBackends::makeMouseMonitor();
        // A variable that was absent before is restored as unset rather than set to an empty
        // value.
        if (previous.isNull())
            qunsetenv("WAYLAND_DISPLAY");
        else
            qputenv("WAYLAND_DISPLAY", previous);

        QCOMPARE(applications->frontmostApplication(), std::nullopt);
        auto continuity = std::make_shared<PasteContinuity>();
        PasteContinuityObservers observers(continuity, mouse, applications);
        QVERIFY(!observers.install());
        // Because the observers failed to install, recordPaste keeps nothing, and prepared returns
        // "world" as given, with no space before it.
        continuity->recordPaste(QStringLiteral("Hello"));
        QCOMPARE(continuity->lastPaste(), std::nullopt);
        QCOMPARE(continuity->prepared(QStringLiteral("world"), PasteSpacing::Clock::now()), QStringLiteral("world"));
    }

    // In a Wayland session each chord goes the way that reaches the window focused at that moment:
    // XTest into an XWayland window, the uinput keyboard into a Wayland one, nothing without it.
    void eachChordFollowsTheFocusedWindow()
    {
        auto xTest = std::make_shared<test::FakeKeyPoster>();
        xTest->selection = PasteboardSelection::primary; // an xterm has the focus
        auto uinput = std::make_shared<test::FakeKeyPoster>();
        uinput->path = PastePath::uinput;
        FocusedWindowKind focused = FocusedWindowKind::x11;
        const InputSessionFacts wayland{":1", true, true, {}, true, 0, true};
        // The lambda is read on every call, so changing `focused` reroutes the next chord without
        // rebuilding the poster.
        SessionPasteKeyPoster poster(wayland, xTest, uinput, [&focused] { return focused; });

        QCOMPARE(poster.route().path, PastePath::xTest);
        // The paste selection follows the routed poster, here the primary selection set on the
        // XTest fake.
        QCOMPARE(poster.pasteSelection(), PasteboardSelection::primary);
        QVERIFY(poster.postPasteChord());
        focused = FocusedWindowKind::wayland;
        QCOMPARE(poster.route(), (PasteRoute{PastePath::uinput, "the focused window is a Wayland window"}));
        QCOMPARE(poster.pasteSelection(), PasteboardSelection::clipboard);
        QVERIFY(poster.postPasteChord());
        // Each poster received exactly one chord, so neither route leaked into the other.
        QCOMPARE(xTest->chords, 1);
        QCOMPARE(uinput->chords, 1);

        // Without a uinput poster, a Wayland-focused chord has no route at all.
        SessionPasteKeyPoster withoutUinput(wayland, xTest, nullptr, [&focused] { return focused; });
        QCOMPARE(withoutUinput.route().path, PastePath::none);
        QVERIFY(!withoutUinput.postPasteChord());
        // XTest is not used as a fallback: its count stays at one.
        QCOMPARE(xTest->chords, 1);
        // The summary names XTest for X11 windows and puts the given reason into the uinput part.
        QCOMPARE(withoutUinput.summary(QStringLiteral("/dev/uinput is not writable")),
                 QStringLiteral("paste keys: XTest on DISPLAY=:1 for X11 windows; no uinput keyboard (/dev/uinput is "
                                "not writable): texts for Wayland windows stay on the clipboard"));
    }

    void missingUinputCannotPost()
    {
        // This path under the temporary home does not exist, so there is no device to open.
        UinputPasteKeyPoster poster(m_home.path() + QStringLiteral("/no-uinput"));
        QVERIFY(!poster.canPostEvents());
        QCOMPARE(poster.route().path, PastePath::none);
        QVERIFY(!poster.postPasteChord());
        QVERIFY(!UinputPasteKeyPoster::isWritable(m_home.path() + QStringLiteral("/no-uinput")));
    }
};

QTEST_GUILESS_MAIN(PasteBackendsTest)
#include "PasteBackendsTest.moc"
