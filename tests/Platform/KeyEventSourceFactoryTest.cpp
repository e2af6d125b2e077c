/*
 * Checks how chooseKeySource picks X11 or evdev for each combination of session facts, and the
 * exact reason it gives, through a data-driven table. It also checks that makeKeyEventSource, run
 * with no display variables, returns the evdev source and logs one "hotkey" line saying which
 * source and why.
 */
#include "Platform/Linux/KeyEventSourceFactory.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include "Support/Log.h"

#include <QTest>

using namespace murvane;
using Kind = KeySourceChoice::Kind;

// These declarations let QTest::addColumn and QFETCH carry both types as row data.
Q_DECLARE_METATYPE(murvane::KeySourceFacts)
Q_DECLARE_METATYPE(murvane::KeySourceChoice::Kind)

class KeyEventSourceFactoryTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

private slots:
    void choosesBySession_data()
    {
        QTest::addColumn<KeySourceFacts>("facts");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reason");
        // Going by the reasons expected, each facts row holds the X display, a Wayland flag,
        // whether X11 is usable, why it is not, and the count of keyboards readable under
        // /dev/input.
        QTest::newRow("X11 session, evdev readable too")
            << KeySourceFacts{":0", false, true, {}, 2} << Kind::x11 << "X11 session on DISPLAY=:0";
        QTest::newRow("Wayland: X11 would see only X11 windows")
            << KeySourceFacts{":0", true, true, {}, 1} << Kind::evdev
            << "Wayland session, where X11 sees keys only in X11 windows; 1 keyboard under /dev/input";
        // Wayland normally goes to evdev, but with zero readable keyboards the choice falls back
        // to X11.
        QTest::newRow("Wayland without readable devices: X11 is better than nothing")
            << KeySourceFacts{":0", true, true, {}, 0} << Kind::x11
            << "Wayland session without a readable keyboard under /dev/input (join the input group): keys are "
               "seen only in X11 windows";
        QTest::newRow("no display") << KeySourceFacts{{}, false, false, {}, 3} << Kind::evdev
                                    << "no X display; 3 keyboards under /dev/input";
        QTest::newRow("X server without XInput 2")
            << KeySourceFacts{":1", false, false, "the X server lacks XInput 2.1", 1} << Kind::evdev
            << "X11 unusable: the X server lacks XInput 2.1; 1 keyboard under /dev/input";
        // When neither source can work, evdev is still returned, with a reason saying the key
        // cannot be watched.
        QTest::newRow("nothing can be watched")
            << KeySourceFacts{{}, true, false, {}, 0} << Kind::evdev
            << "no X display, and no readable keyboard under /dev/input (join the input group): the dictation "
               "key cannot be watched";
    }

    void choosesBySession()
    {
        QFETCH(KeySourceFacts, facts);
        QFETCH(Kind, kind);
        QFETCH(QString, reason);
        // The extra parentheses keep the braced initialiser's comma from splitting the macro's
        // arguments.
        QCOMPARE(chooseKeySource(facts), (KeySourceChoice{kind, reason}));
    }

    void logsWhichSourceAndWhy()
    {
        auto sink = std::make_shared<test::RecordingLogSink>();
        Log::setSystemSink(sink);
        const QByteArray display = qgetenv("DISPLAY");
        // With all three variables cleared, the factory sees no X display and must take evdev.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        const auto source = makeKeyEventSource(std::make_shared<XTestPostedKeys>());
        // DISPLAY is restored right after construction, so later tests keep their display whatever
        // the checks below do.
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QVERIFY(source);
        QCOMPARE(source->name(), QStringLiteral("evdev"));
        const auto lines = sink->entriesIn("hotkey");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().message.startsWith("key source: evdev (no X display"), qPrintable(lines.first().message));
        // The recording sink is detached so later tests do not log into it.
        Log::setSystemSink(nullptr);
    }
};

QTEST_GUILESS_MAIN(KeyEventSourceFactoryTest)
#include "KeyEventSourceFactoryTest.moc"
