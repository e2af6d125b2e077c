#include "Hotkey/HotkeyMonitor.h"
#include "Hotkey/LinuxKeyCodes.h"
#include "testlib/FakeKeySource.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include "Support/Log.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <linux/input-event-codes.h>

using namespace murvane;
using Entry = test::RecordingLogSink::Entry;

// These declarations let TriggerKey and TriggerMode serve as QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(murvane::TriggerKey)
Q_DECLARE_METATYPE(murvane::TriggerMode)

namespace {

// Returns the stored key code for a step name. Keys without a KeyCode constant go through
// LinuxKeyCodes::toKeyCode, so they equal the codes that translation produces. An unknown name
// yields -1, so a mistyped step sends a code that matches no key.
std::int64_t keyNamed(const QString &name)
{
    // The table is built once, on the first call.
    static const QHash<QString, std::int64_t> keys{
        {"lalt", KeyCode::leftOption}, {"ralt", KeyCode::rightOption}, {"fn", KeyCode::fnGlobe},
        {"esc", KeyCode::escape},      {"f5", 96},                      {"f6", 97},
        {"shift", 56},                 {"ctrl", 59},
        {"tab", LinuxKeyCodes::toKeyCode(KEY_TAB)}, {"a", LinuxKeyCodes::toKeyCode(KEY_A)},
        {"v", LinuxKeyCodes::toKeyCode(KEY_V)},
    };
    return keys.value(name, -1);
}

// "+lalt" presses, "-lalt" releases; "@2" names the device, "!" marks our own synthetic key;
// "~switch": the desktop moved the keyboard to another window that was already there.
KeyEvent parseStep(QString step)
{
    // Fields not set below, such as the time, keep the KeyEvent defaults.
    KeyEvent event;
    // "~switch" is checked before the sign because it has neither prefix. It carries no key code
    // or device.
    if (step == QLatin1String("~switch")) {
        event.kind = KeyEvent::Kind::windowSwitch;
        return event;
    }
    // Any step that does not start with '+' is read as a release, including one with a mistyped
    // sign.
    event.kind = step.startsWith('+') ? KeyEvent::Kind::down : KeyEvent::Kind::up;
    step.remove(0, 1);
    // '!' must be the very last character, after any "@n", because it is removed before the device
    // split. For example, "+v!" becomes key "v" with fromOwnDevice set.
    if (step.endsWith('!')) {
        event.fromOwnDevice = true;
        step.chop(1);
    }
    // Steps without "@" all come from device 1. This matters in the second-keyboard row, where
    // "+f5@2" is a new press and not a repeat.
    event.deviceId = 1;
    if (const qsizetype at = step.indexOf('@'); at >= 0) {
        // toInt gives 0 for text that is not a number.
        event.deviceId = step.mid(at + 1).toInt();
        step.truncate(at);
    }
    // The key name is what is left once the sign and both suffixes are removed.
    event.keyCode = keyNamed(step);
    return event;
}

// Stands in for the dictation coordinator: records each signal and keeps the recording state
// the way the coordinator answers it.
struct Coordinator {
    // The signal handlers flip this flag, and the provider hands it back, so the monitor's next
    // decision sees what the coordinator would be doing.
    bool recording = false;
    QStringList calls;

    void wire(HotkeyMonitor &monitor)
    {
        // Each connection uses the monitor as its context, so it ends when the monitor is
        // destroyed. A handler runs only when posted events are delivered.
        QObject::connect(&monitor, &HotkeyMonitor::onStart, &monitor, [this] { calls << "start"; recording = true; });
        QObject::connect(&monitor, &HotkeyMonitor::onStop, &monitor, [this] { calls << "stop"; recording = false; });
        QObject::connect(&monitor, &HotkeyMonitor::onCancel, &monitor, [this] { calls << "cancel"; recording = false; });
        QObject::connect(&monitor, &HotkeyMonitor::onUserKeyActivity, &monitor, [this] { calls << "activity"; });
        // The provider captures this Coordinator, which must therefore outlive the monitor it is
        // wired to.
        monitor.setIsRecordingProvider([this] { return recording; });
    }
};

} // namespace

// Shared fixture: the temporary home and the log sink persist for the whole run, while the
// monitor, its source and the coordinator's record are rebuilt for every test.
class HotkeyMonitorTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    // Installed as Log's system sink in initTestCase, so every test's log output lands here.
    std::shared_ptr<test::RecordingLogSink> m_sink = std::make_shared<test::RecordingLogSink>();
    // A non-owning pointer into the source that the monitor owns. It is valid only while m_monitor
    // is alive.
    test::FakeKeySource *m_source = nullptr;
    std::unique_ptr<HotkeyMonitor> m_monitor;
    Coordinator m_coordinator;

    // Keeps only the messages logged in the "hotkey" category, dropping their level and subsystem.
    QStringList hotkeyLines() const
    {
        QStringList lines;
        for (const Entry &entry : m_sink->entriesIn(QStringLiteral("hotkey")))
            lines << entry.message;
        return lines;
    }

private slots:
    // The temporary home must be valid before any log output is routed to the recording sink.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        Log::setSystemSink(m_sink);
    }

    // The raw pointer is taken before the source is moved into the monitor, so tests can still
    // push keys through it.
    void init()
    {
        auto source = std::make_unique<test::FakeKeySource>();
        m_source = source.get();
        m_monitor = std::make_unique<HotkeyMonitor>(std::move(source));
        // Resetting in place keeps the Coordinator's address, so the lambdas wired just below
        // capture a live object. The previous monitor and its connections were already destroyed
        // in cleanup.
        m_coordinator = {};
        m_coordinator.wire(*m_monitor);
        // Starting must succeed here. The sink is cleared afterwards so start-up lines never
        // appear in a test's expectations.
        QVERIFY(m_monitor->start());
        m_sink->clear();
    }

    // Destroying the monitor also destroys the fake source and every connection made in wire().
    void cleanup() { m_monitor.reset(); }

    // Each row gives the trigger key, the mode, space-separated steps and the expected
    // space-separated signals. An empty string means no signal at all.
    void turnsKeysIntoActions_data()
    {
        QTest::addColumn<TriggerKey>("key");
        QTest::addColumn<TriggerMode>("mode");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("calls");
        const auto hold = TriggerMode::holdToTalk;
        const auto toggle = TriggerMode::tapToggle;
        const auto lalt = TriggerKey::leftOption();
        const auto f5 = TriggerKey::functionKey(96);

        QTest::newRow("hold: press and release") << lalt << hold << "+lalt -lalt" << "start stop";
        QTest::newRow("hold: repeats of the held key") << lalt << hold << "+lalt +lalt +lalt -lalt" << "start stop";
        QTest::newRow("hold: release without a take") << lalt << hold << "-lalt" << "";
        QTest::newRow("hold: the other Option key is not the dictation key") << lalt << hold << "+ralt -ralt" << "";
        // Right Option is still down when left Option is released, so no stop is asked.
        QTest::newRow("hold: left released while right held still reads as held")
            << lalt << hold << "+lalt +ralt -lalt -ralt" << "start";
        // The second +lalt arrives while recording is true, and a hold press while recording
        // resolves to nothing; the following -lalt resolves to stop.
        QTest::newRow("hold: ... and the next full hold stops")
            << lalt << hold << "+lalt +ralt -lalt -ralt +lalt -lalt" << "start stop";
        QTest::newRow("hold: right Option") << TriggerKey::rightOption() << hold << "+lalt -lalt +ralt -ralt"
                                            << "start stop";
        QTest::newRow("hold: Escape cancels, the release does nothing")
            << lalt << hold << "+lalt +esc -esc -lalt" << "start cancel";
        QTest::newRow("Escape without a take is neither action nor typing") << lalt << hold << "+esc -esc" << "";
        // Tab counts as typing and turns the hold into a chord, so the take is cancelled instead
        // of stopped.
        QTest::newRow("hold: Alt+Tab is a chord, not a dictation")
            << lalt << hold << "+lalt +tab -tab -lalt" << "start activity cancel";
        // Ctrl is a modifier, so it yields no activity, but it still makes the hold a chord.
        QTest::newRow("hold: Ctrl+Alt is a chord too") << lalt << hold << "+lalt +ctrl -ctrl -lalt" << "start cancel";
        QTest::newRow("hold: a chord ends only that hold")
            << lalt << hold << "+lalt +tab -tab -lalt +lalt -lalt" << "start activity cancel start stop";
        QTest::newRow("hold: a chord left with the other Option key still held")
            << lalt << hold << "+lalt +tab -tab +ralt -lalt -ralt +lalt -lalt" << "start activity cancel start stop";
        // A modifier that is already down before the dictation key does not make a chord.
        QTest::newRow("hold: Alt pressed after Ctrl starts as usual")
            << lalt << hold << "+ctrl +lalt -lalt -ctrl" << "start stop";
        // Where the compositor keeps the Tab to itself, its window switch says the same.
        QTest::newRow("hold: the desktop's own Alt+Tab is a chord")
            << lalt << hold << "+lalt ~switch -lalt" << "start cancel";
        QTest::newRow("hold: a switch ends only that hold")
            << lalt << hold << "+lalt ~switch -lalt +lalt -lalt" << "start cancel start stop";
        // A switch that arrives with no key held leaves the following hold untouched.
        QTest::newRow("a switch with no key held is nothing") << lalt << hold << "~switch +lalt -lalt" << "start stop";
        // In toggle mode the switch cancels nothing, so recording simply continues.
        QTest::newRow("toggle: a switch is no chord") << lalt << toggle << "+lalt -lalt ~switch" << "start";
        QTest::newRow("function key: a switch is no chord") << f5 << hold << "+f5 ~switch -f5" << "start stop";
        QTest::newRow("toggle: Alt+Tab is no chord") << lalt << toggle << "+lalt +tab -tab -lalt" << "start activity";
        QTest::newRow("toggle: each press flips") << lalt << toggle << "+lalt -lalt +lalt -lalt +lalt" << "start stop start";
        // Auto-repeats of the held key are not new presses, so the toggle does not flip back.
        QTest::newRow("toggle: holding Option does not flip") << lalt << toggle << "+lalt +lalt +lalt -lalt" << "start";
        QTest::newRow("toggle: Escape cancels") << lalt << toggle << "+lalt -lalt +esc" << "start cancel";
        // Events marked as coming from our own device produce no signal, not even typing activity.
        QTest::newRow("our own keys are ignored") << lalt << hold << "+lalt! -lalt! +v! -v!" << "";
        QTest::newRow("our own paste while the key is held is no chord")
            << lalt << hold << "+lalt +ctrl! +v! -v! -ctrl! -lalt" << "start stop";
        // Shift yields nothing, while each press of "a" counts, including the repeat, so two
        // activities are heard.
        QTest::newRow("typing counts, modifiers do not") << lalt << hold << "+shift +a +a -a -shift" << "activity activity";
        QTest::newRow("function key: repeats ignored, never typing") << f5 << hold << "+f5 +f5 +f5 -f5" << "start stop";
        // Another function key counts as ordinary typing.
        QTest::newRow("function key: other F-keys are typing") << f5 << hold << "+f6 -f6" << "activity";
        QTest::newRow("function key: toggle") << f5 << toggle << "+f5 -f5 +f5 -f5" << "start stop";
        QTest::newRow("function key: toggle, held with repeats") << f5 << toggle << "+f5 +f5 +f5 -f5" << "start";
        // A press from device 2 is a fresh press even though device 1 still holds F5, so the
        // toggle stops.
        QTest::newRow("function key: a press on a second keyboard is no repeat")
            << f5 << toggle << "+f5@1 +f5@2" << "start stop";
        QTest::newRow("function key: Alt+F5 is no chord") << f5 << hold << "+lalt +f5 -f5 -lalt" << "start stop";
        // After the first Escape the coordinator is no longer recording, and Escape while idle
        // resolves to nothing.
        QTest::newRow("function key: repeated Escape cancels once") << f5 << hold << "+f5 +esc +esc -f5" << "start cancel";
        QTest::newRow("Fn: another key while Fn is held is typing")
            << TriggerKey::fnGlobe() << hold << "+fn +a -a -fn" << "start activity stop";
    }

    // Key and mode are set before the first step. Each step is sent and then flushed, so the
    // coordinator's recording flag is current when the next key is decided.
    void turnsKeysIntoActions()
    {
        QFETCH(TriggerKey, key);
        QFETCH(TriggerMode, mode);
        QFETCH(QString, steps);
        QFETCH(QString, calls);
        m_monitor->setTriggerKey(key);
        m_monitor->setMode(mode);
        for (const QString &step : steps.split(' ')) {
            m_source->send(parseStep(step));
            QCoreApplication::sendPostedEvents(); // the coordinator acts between keys
        }
        // The comparison covers the exact order of all signals, including activity.
        QCOMPARE(m_coordinator.calls.join(' '), calls);
    }

    // The keys arrive on their own thread while the coordinator's is busy: every key is decided
    // on what the actions already asked will have the coordinator doing, and the key path hears
    // each start and stop at once, with the key's own time.
    void keysDecidedBeforeTheCoordinatorHearsThem_data()
    {
        QTest::addColumn<TriggerMode>("mode");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("keyPath");
        const auto hold = TriggerMode::holdToTalk;
        QTest::newRow("hold: a tap") << hold << "+lalt -lalt" << "start stop" << "start@0 stop@1";
        QTest::newRow("hold: two taps")
            << hold << "+lalt -lalt +lalt -lalt" << "start stop start stop" << "start@0 stop@1 start@2 stop@3";
        // The stop comes at the second press (step 2), not at a release.
        QTest::newRow("toggle: on and off") << TriggerMode::tapToggle << "+lalt -lalt +lalt -lalt" << "start stop"
                                            << "start@0 stop@2";
        // The lambda prints any action other than start as "stop", so the missing "stop" shows
        // that neither the cancel nor the release reached the key path.
        QTest::newRow("hold: a chord cancels at once, the release asks nothing")
            << hold << "+lalt +tab -tab -lalt" << "start activity cancel" << "start@0";
        QTest::newRow("hold: Escape cancels") << hold << "+lalt +esc -esc -lalt" << "start cancel" << "start@0";
    }

    void keysDecidedBeforeTheCoordinatorHearsThem()
    {
        QFETCH(TriggerMode, mode);
        QFETCH(QString, steps);
        QFETCH(QString, calls);
        QFETCH(QString, keyPath);
        // A monitor whose path is known before it starts, as the coordinator sets it up.
        auto source = std::make_unique<test::FakeKeySource>();
        test::FakeKeySource *keys = source.get();
        // A local monitor lets the key path be set before start(), which the fixture's monitor
        // does not allow.
        HotkeyMonitor monitor(std::move(source));
        Coordinator coordinator;
        coordinator.wire(monitor);
        QStringList heard;
        const auto origin = std::chrono::steady_clock::now();
        // The monitor calls this during send, so heard is filled without flushing any posted
        // events.
        monitor.setKeyPath([&](TriggerAction action, std::chrono::steady_clock::time_point time) {
            heard << QStringLiteral("%1@%2")
                         .arg(action == TriggerAction::start ? "start" : "stop")
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(time - origin).count());
        });
        monitor.setMode(mode);
        QVERIFY(monitor.start());
        int second = 0;
        for (const QString &step : steps.split(' ')) {
            KeyEvent event = parseStep(step);
            // The explicit time is what the key path reports, so "@N" is checked against it rather
            // than against the wall clock.
            event.time = origin + std::chrono::seconds(second++);
            keys->send(event); // nothing runs on the coordinator's thread in between
        }
        // Checked before any flush. For example, in "two taps" the coordinator still reports not
        // recording for every key, yet the second press starts only because the first stop was
        // already asked.
        QCOMPARE(heard.join(' '), keyPath);
        // Only now are the queued signals delivered to the coordinator.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(coordinator.calls.join(' '), calls);
    }

    // Some input tools send a release twice; both arrive before the coordinator has stopped.
    void aDoubledReleaseStopsOnce_data()
    {
        QTest::addColumn<TriggerKey>("key");
        QTest::newRow("Option") << TriggerKey::leftOption();
        QTest::newRow("function key") << TriggerKey::functionKey(96);
    }
    // The first flush puts the coordinator into recording. Both releases are then sent without a
    // flush, so the provider still says recording for the second one, yet only one stop may
    // follow.
    void aDoubledReleaseStopsOnce()
    {
        QFETCH(TriggerKey, key);
        m_monitor->setTriggerKey(key);
        // Picks the code that the chosen trigger listens to: 96 for the function key, left Option
        // otherwise.
        const std::int64_t code = key.kind() == TriggerKey::Kind::functionKey ? 96 : KeyCode::leftOption;
        m_source->down(code);
        QCoreApplication::sendPostedEvents();
        m_source->up(code);
        m_source->up(code);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_coordinator.calls, (QStringList{"start", "stop"}));
    }

    // F5 is pressed while Alt is held, which is no chord, and starts. Under tapToggle, the release
    // of F5 does nothing and the next press while recording stops. startCalls of 1 shows that
    // changing the key or mode did not restart the source.
    void keyAndModeChangesApplyToTheNextKey()
    {
        m_monitor->setTriggerKey(TriggerKey::functionKey(96));
        m_source->down(KeyCode::leftOption);
        m_source->down(96);
        QCoreApplication::sendPostedEvents();
        m_monitor->setMode(TriggerMode::tapToggle);
        m_source->up(96);
        m_source->down(96);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_coordinator.calls, (QStringList{"start", "stop"}));
        QCOMPARE(m_source->startCalls, 1);
    }

    // Each signal is emitted in a later turn of the loop, so a listener connected in between
    // still hears it; none is emitted once the monitor is gone.
    void signalsComeLaterAndDieWithTheMonitor()
    {
        m_source->down(KeyCode::leftOption);
        m_source->down(keyNamed("a"));
        QSignalSpy start(m_monitor.get(), &HotkeyMonitor::onStart);
        QSignalSpy typing(m_monitor.get(), &HotkeyMonitor::onUserKeyActivity);
        QSignalSpy cancel(m_monitor.get(), &HotkeyMonitor::onCancel);
        QSignalSpy stop(m_monitor.get(), &HotkeyMonitor::onStop);
        QVERIFY(m_coordinator.calls.isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(start.size(), 1);
        QCOMPARE(typing.size(), 1);

        // Typing "a" while Alt was held made a chord, so this release cancels.
        m_source->up(KeyCode::leftOption); // Alt+A was a chord
        QCoreApplication::sendPostedEvents();
        QCOMPARE(cancel.size(), 1);
        m_source->down(KeyCode::leftOption);
        QCoreApplication::sendPostedEvents();
        m_source->up(KeyCode::leftOption);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(start.size(), 2);
        QCOMPARE(stop.size(), 1);

        // A press is sent and the monitor is destroyed before the flush, so its start never
        // arrives.
        m_source->down(KeyCode::leftOption);
        m_monitor.reset();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(start.size(), 2);
        QCOMPARE(m_coordinator.calls, (QStringList{"start", "activity", "cancel", "start", "stop"}));
    }

    // Each line shows the action and the recording state the provider reported when that action
    // was decided.
    void logsEveryAction()
    {
        m_source->down(KeyCode::leftOption);
        QCoreApplication::sendPostedEvents();
        m_source->down(KeyCode::escape);
        QCoreApplication::sendPostedEvents();
        m_source->up(KeyCode::leftOption); // not recording any more: nothing, no line
        QCOMPARE(hotkeyLines(), (QStringList{"action=startRecording (recording=false)",
                                             "action=cancel (recording=true)"}));
    }

    // A source that fails to start leaves the monitor uninstalled and logs an error under
    // HotkeyMonitor plus a notice under "hotkey".
    void startsOnceAndRetriesAfterAFailure()
    {
        auto source = std::make_unique<test::FakeKeySource>();
        test::FakeKeySource *fake = source.get();
        fake->failsToStart = true;
        HotkeyMonitor monitor(std::move(source));
        monitor.setTriggerKey(TriggerKey::functionKey(96));
        QVERIFY(!monitor.start());
        QVERIFY(!monitor.isInstalled());
        QCOMPARE(m_sink->entries(),
                 (QList<Entry>{{"Trellisan", "HotkeyMonitor", SystemLogLevel::error,
                                "key source failed — input monitoring likely unavailable"},
                               {Log::subsystem(), "hotkey", SystemLogLevel::notice,
                                "key source FAILED — input monitoring likely unavailable"}}));
        m_sink->clear();

        fake->failsToStart = false;
        // startCalls of 2 means one failed start plus one successful start. The second successful
        // start() returns true without calling the source again, and the start lines are logged
        // once.
        QVERIFY(monitor.start());
        QVERIFY(monitor.start());
        QCOMPARE(fake->startCalls, 2);
        QCOMPARE(m_sink->entries(),
                 (QList<Entry>{{"Trellisan", "HotkeyMonitor", SystemLogLevel::notice, "HotkeyMonitor started (mode=hold)"},
                               {Log::subsystem(), "hotkey", SystemLogLevel::notice,
                                "event tap installed (mode=hold key=functionKey(keyCode: 96))"}}));

        // A monitor built without a source cannot start.
        QVERIFY(!HotkeyMonitor().start());
    }

    // A key the source cannot see is logged, and the settings page hears it from canReport.
    void logsAKeyTheSourceCannotSee()
    {
        m_source->unreportable = {KeyCode::fnGlobe};
        QVERIFY(!m_monitor->canReport(TriggerKey::fnGlobe()));
        QVERIFY(m_monitor->canReport(TriggerKey::rightOption()));
        QVERIFY(!HotkeyMonitor().canReport(TriggerKey::leftOption())); // no source at all
        m_monitor->setTriggerKey(TriggerKey::fnGlobe());
        // Setting the same unavailable key twice adds no second line, and setting a visible key
        // adds none.
        m_monitor->setTriggerKey(TriggerKey::fnGlobe());
        m_monitor->setTriggerKey(TriggerKey::rightOption());
        QCOMPARE(hotkeyLines(), (QStringList{"dictation key fnGlobe unavailable: fake key source cannot see it "
                                             "(Fn is seen only where a keyboard reports it through evdev)"}));
    }
};

// Runs the tests under a QCoreApplication, which sendPostedEvents needs. The .moc include is
// required because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(HotkeyMonitorTest)
#include "HotkeyMonitorTest.moc"
