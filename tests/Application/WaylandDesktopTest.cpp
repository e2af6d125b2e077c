// The real executable in a Wayland session (weston with XWayland, in a window of the test desktop),
// as a user meets it who has not joined the input group and has no access to /dev/uinput: the
// dictation key held in an XWayland window starts a take whose text lands in that window, also with
// a layout that moves Control or V, and a take that ends while a native Wayland window has the focus
// leaves its text on the clipboard and says so. A key let go in a Wayland window, where X never
// hears it, ends its take when the focus leaves the X11 windows.
// Needs the desktop session (X display, session D-Bus with an unlocked keyring), weston, XWayland,
// xdotool, xclip, PulseAudio and espeak-ng, and fails without them.

#include "App/CustomerError.h"
#include "Application/LaunchWindowPolicy.h"
#include "Platform/Evdev/EvdevKeySource.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Platform/Uinput/UinputPasteKeyPoster.h"
#include "Platform/X11/X11Keymap.h"
#include "Platform/X11/XlibIncludes.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/AtSpiTree.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/OfficeTakeSettings.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TakeTally.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"
#include "testlib/WestonSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <linux/input-event-codes.h>

using namespace murvane;

namespace {

const QString firstText = QStringLiteral("into the XWayland window");
const QString secondText = QStringLiteral("kept on the clipboard");

QString executable()
{
    return qEnvironmentVariable("MURVANE_EXECUTABLE");
}

// Where A sits on a PC keyboard, and Shift: keys as the keyboard sends them, whatever the layout.
constexpr int keycodeA = 38;
constexpr int keycodeShift = 50;

// A key pressed on the test's display, where weston's window has the focus: weston takes it as the
// keyboard's own.
void pressKey(int keycode)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XTestFakeKeyEvent(display, unsigned(keycode), xlib::True, CurrentTime);
    XTestFakeKeyEvent(display, unsigned(keycode), xlib::False, CurrentTime);
    XSync(display, xlib::False);
    XCloseDisplay(display);
}

// The group and the locked modifiers of a display's core keyboard.
std::optional<XkbStateRec> keyboardState(const QString &displayName)
{
    Display *display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display)
        return std::nullopt;
    XkbStateRec state{};
    const bool read = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
    XCloseDisplay(display);
    return read ? std::optional(state) : std::nullopt;
}

void lockGroup(int group)
{
    if (Display *display = XOpenDisplay(nullptr)) {
        XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
        XSync(display, xlib::False);
        XCloseDisplay(display);
    }
}

} // namespace

class WaylandDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::PrivatePulseServer> m_pulse;
    std::unique_ptr<test::WestonSession> m_weston;
    std::unique_ptr<test::FakeHttpServer> m_office;
    std::unique_ptr<test::TextWindowProcess> m_editor;
    SecretServiceKeychainStore m_keyring;
    QProcess m_app;
    QProcess m_waylandWindow;
    QString m_speech;
    QString m_answer = firstText;

    QString appLog() const
    {
        QFile file(AppPaths::logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool logged(const QString &text) const { return appLog().contains(text); }

    // A command against XWayland's display.
    std::optional<QString> onXWayland(const QString &program, const QStringList &arguments) const
    {
        return test::runCommand(program, arguments, m_weston->environment());
    }

    // A native Wayland window started in front: weston gives it the focus, which leaves XWayland
    // without an active window.
    bool focusAWaylandWindow()
    {
        QProcessEnvironment environment = m_weston->environment();
        environment.remove(QStringLiteral("DISPLAY"));
        m_waylandWindow.setProcessEnvironment(environment);
        m_waylandWindow.setStandardOutputFile(QProcess::nullDevice());
        m_waylandWindow.setStandardErrorFile(QProcess::nullDevice());
        m_waylandWindow.start(QStringLiteral("weston-terminal"), {});
        if (!m_waylandWindow.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([&] { return !onXWayland(QStringLiteral("xdotool"), {"getactivewindow"}); }, 15000);
    }

    // Holds the key on the test's display (weston passes it to its focused window), speaks, lets go.
    void dictate()
    {
        const qsizetype starts = appLog().count(QStringLiteral("START recording"));
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QVERIFY2(QTest::qWaitFor([&] { return appLog().count(QStringLiteral("START recording")) > starts; }, 15000),
                 "holding left Alt in the XWayland window started no take");
        QVERIFY(m_pulse->playIntoMicrophone(m_speech));
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        QVERIFY2(!test::TextWindowProcess::program().isEmpty(), "MURVANE_TEXT_WINDOW is not set");
        QVERIFY2(qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") == QLatin1String("1"),
                 "needs the unlocked keyring of scripts/desktop-session");
        const QString problem = test::desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const QString &tool : {QStringLiteral("espeak-ng"), QStringLiteral("xclip"), QStringLiteral("weston-terminal")})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps)")));
        // What the test shows needs a user without these; a session that has them cannot show it.
        QVERIFY2(EvdevKeySource::readableKeyboardCount() == 0,
                 "this user can read a keyboard under /dev/input: run the test as a user outside the input group");
        QVERIFY2(!UinputPasteKeyPoster::isWritable(), "this user can write /dev/uinput");

        m_home = std::make_unique<test::TempHome>();
        // The sound server first: it gives this process the runtime folder weston then uses too.
        m_pulse = std::make_unique<test::PrivatePulseServer>();
        const std::optional<QString> pulseProblem = m_pulse->start();
        QVERIFY2(!pulseProblem, qPrintable(pulseProblem.value_or(QString())));
        QVERIFY(m_pulse->pactl({"load-module", "module-null-sink", "sink_name=speakers"}));
        QVERIFY(m_pulse->pactl({"set-default-sink", "speakers"}));
        m_speech = m_home->path() + QStringLiteral("/speech.wav");
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"),
                                   {"-w", m_speech, "Please send the quarterly report to the whole team by Friday."}),
                 0);

        m_weston = std::make_unique<test::WestonSession>();
        const std::optional<QString> westonProblem = m_weston->start();
        QVERIFY2(!westonProblem, qPrintable(westonProblem.value_or(QString())));

        m_office = std::make_unique<test::FakeHttpServer>();
        QVERIFY(m_office->listen());
        m_office->setHandler([this](const test::RecordedRequest &request) {
            if (request.path == "/transcribe")
                return test::ScriptedReply::json(R"({"text":")" + m_answer.toUtf8() + R"("})");
            return test::ScriptedReply::json("{}");
        });
        test::writeOfficeTakeSettings(m_office->url(QStringLiteral("/")));
        QVERIFY(m_keyring.set("office-token", KeychainAccounts::service, KeychainAccounts::officeServerToken).hasValue());

        // The app as the desktop starts it from its menu in a Wayland session: no Qt platform
        // chosen for it.
        m_app.setProcessEnvironment(m_weston->environment());
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(executable(), {});
        QVERIFY(m_app.waitForStarted(5000));
        QVERIFY2(QTest::qWaitFor([&] { return logged(QStringLiteral("launch window:")); }, 30000),
                 qPrintable(appLog().right(3000)));

        // The log says what watches the key and what pastes, and why.
        const QString log = appLog();
        QVERIFY2(log.contains(QStringLiteral("key source: X11 XInput2 raw events (Wayland session without a readable "
                                             "keyboard under /dev/input (join the input group): keys are seen only in "
                                             "X11 windows)")),
                 qPrintable(log.right(3000)));
        QVERIFY(log.contains(QStringLiteral("paste keys: XTest on DISPLAY=%1 for X11 windows; no uinput keyboard "
                                            "(/dev/uinput is not writable): texts for Wayland windows stay on the "
                                            "clipboard")
                                 .arg(m_weston->xwaylandDisplay())));
        QVERIFY(log.contains(QStringLiteral("dictation key watched in X11 windows only")));
        QVERIFY(!log.contains(QStringLiteral("no XTest display")));
        QVERIFY(log.contains(QStringLiteral("the windows run on XWayland (DISPLAY=%1)").arg(m_weston->xwaylandDisplay())));

        // Without a tray the app opens its window; then an X11 editor in front: started last,
        // weston gives it the focus.
        QVERIFY2(QTest::qWaitFor([&] { return onXWayland(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Murvane$"}).has_value(); }, 30000),
                 "the app's window did not open");
        m_editor = std::make_unique<test::TextWindowProcess>();
        QProcessEnvironment xwayland;
        xwayland.insert(QStringLiteral("DISPLAY"), m_weston->xwaylandDisplay());
        QVERIFY(m_editor->start({}, xwayland));
    }

    // A failed take is told by the app's log.
    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            qInfo().noquote() << "app log:\n" << appLog().right(6000);
            qInfo().noquote() << "weston log:\n" << m_weston->log().right(3000);
        }
    }

    void cleanupTestCase()
    {
        (void)test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")});
        (void)test::runCommand(QStringLiteral("setxkbmap"), {"-layout", "us", "-variant", "", "-option", ""});
        lockGroup(0);
        test::stopProcess(m_app);
        test::stopProcess(m_waylandWindow);
        m_editor.reset();
        (void)m_keyring.remove(KeychainAccounts::service, KeychainAccounts::officeServerToken);
        m_office.reset();
        m_weston.reset();
        m_pulse.reset();
        m_home.reset();
    }

    // XWayland sees the key while its window has the focus, and XTest pastes into it.
    void keyInAnXWaylandWindowPastesThere()
    {
        dictate();
        QTRY_COMPARE_WITH_TIMEOUT(m_editor->fieldText(), firstText, 30000);
        QVERIFY(logged(QStringLiteral("paste() entry: path=XTest (the focused window is an X11 window (XWayland on "
                                      "DISPLAY=%1)) len=%2")
                           .arg(m_weston->xwaylandDisplay())
                           .arg(firstText.size())));
        // The outcome shows for a second; the app takes the next press once it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("— ordered out")), 10000);
        QTest::qWait(300);
    }

    // The layout is set on the compositor: weston's X11 backend takes the layout of the display its
    // window is on, and hands it on to XWayland's keyboard. XTest's keys go through a device of their
    // own that starts with the US map and the first group. The paste lands all the same, leaves Caps
    // Lock off and the group as it was (the next key types Latin, not Cyrillic); the uinput chord's
    // keys, read right after it, are the compositor's.
    void xTestPastesWithTheCompositorsLayout_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("uinputControl");
        QTest::addColumn<int>("uinputV");
        QTest::newRow("Control and Caps Lock swapped")
            << QStringList{"-layout", "us", "-variant", "", "-option", "", "-option", "ctrl:swapcaps"} << 0
            << KEY_CAPSLOCK << KEY_V;
        // "v" is where QWERTY has the full stop.
        QTest::newRow("Dvorak") << QStringList{"-layout", "us", "-variant", "dvorak", "-option", ""} << 0
                                << KEY_LEFTCTRL << KEY_DOT;
        QTest::newRow("Russian and US, on US")
            << QStringList{"-layout", "ru,us", "-variant", ",", "-option", ""} << 1 << KEY_LEFTCTRL << KEY_V;
    }

    void xTestPastesWithTheCompositorsLayout()
    {
        QFETCH(QStringList, layout);
        QFETCH(int, group);
        QFETCH(int, uinputControl);
        QFETCH(int, uinputV);
        const QString xwayland = m_weston->xwaylandDisplay();
        QVERIFY(test::runCommand(QStringLiteral("setxkbmap"), layout));
        lockGroup(group);
        // Looked up on a connection of the test's own: a poster here would copy the layout itself.
        Display *lookUp = XOpenDisplay(xwayland.toLocal8Bit().constData());
        QVERIFY(lookUp);
        const auto keycodeIn = [lookUp](const char *name, X11Keymap::Keyboard keyboard) {
            return X11Keymap::keycodeFor(lookUp, XStringToKeysym(name), keyboard);
        };
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // Weston passes the layout on with the next key.
                         pressKey(keycodeShift);
                         const std::optional<XkbStateRec> state = keyboardState(xwayland);
                         return state && state->group == group
                             && keycodeIn("v", X11Keymap::Keyboard::user) == std::optional(uinputV + X11Keymap::evdevOffset);
                     },
                     10000),
                 "XWayland did not take the layout over");
        // The app gives XTest's keyboard the new layout as it changes, before any chord is due.
        QTRY_COMPARE_WITH_TIMEOUT(keycodeIn("v", X11Keymap::Keyboard::xTest),
                                  std::optional(uinputV + X11Keymap::evdevOffset), 10000);

        const QString before = m_editor->fieldText();
        m_answer = QString::fromLatin1(QTest::currentDataTag());
        // Put away by its own hide or by the take going idle first, whichever a busy loop runs first.
        const qsizetype hidden = appLog().count(QStringLiteral("— ordered out"));
        dictate();
        QTRY_COMPARE_WITH_TIMEOUT(m_editor->fieldText(), before + m_answer, 30000);

        // The uinput keyboard's chord, for a Wayland window focused next.
        QCOMPARE(keycodeIn("Control_L", X11Keymap::Keyboard::user), std::optional(uinputControl + X11Keymap::evdevOffset));
        QCOMPARE(keycodeIn("v", X11Keymap::Keyboard::user), std::optional(uinputV + X11Keymap::evdevOffset));
        XCloseDisplay(lookUp);

        // The next key the user types: a small Latin letter, neither Cyrillic nor a capital.
        pressKey(keycodeA);
        QTRY_COMPARE_WITH_TIMEOUT(m_editor->fieldText(), before + m_answer + QStringLiteral("a"), 10000);
        const std::optional<XkbStateRec> state = keyboardState(xwayland);
        QVERIFY(state);
        QCOMPARE(int(state->group), group);
        QCOMPARE(state->locked_mods & LockMask, 0);
        QTRY_VERIFY_WITH_TIMEOUT(appLog().count(QStringLiteral("— ordered out")) > hidden, 10000);
        QTest::qWait(300);
    }

    // Take after take into the XWayland window, as on a busy machine (pin the app's threads to a
    // core beside busy loops to make one): each pastes once and says so with the user's clipboard
    // back, or leaves the text on the clipboard and says so. MURVANE_TAKES says how many (2 by
    // default).
    void everyTakePastesOrSaysItDidNot()
    {
        const int takes = qEnvironmentVariableIsSet("MURVANE_TAKES") ? qEnvironmentVariableIntValue("MURVANE_TAKES") : 2;
        test::TakeTally tally;
        for (int i = 0; i < takes; ++i) {
            m_answer = QStringLiteral("take number %1").arg(i);
            m_editor->send(QStringLiteral("set"), QStringLiteral("field"), QString());
            QTRY_COMPARE(m_editor->fieldText(), QString());
            const QString kept = QStringLiteral("the user's clipboard before take %1").arg(i);
            QProcess owner;
            owner.setProcessEnvironment(m_weston->environment());
            owner.setStandardOutputFile(QProcess::nullDevice());
            owner.setStandardErrorFile(QProcess::nullDevice());
            owner.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard"});
            QVERIFY(owner.waitForStarted(5000));
            owner.write(kept.toUtf8());
            owner.closeWriteChannel();
            const auto clipboard = [this] { return onXWayland(QStringLiteral("xclip"), {"-out", "-selection", "clipboard"}); };
            QTRY_COMPARE_WITH_TIMEOUT(clipboard(), std::optional(kept), 10000);

            // What the take says, from the app's log since its key went down.
            const qsizetype from = appLog().size();
            const auto said = [this, from] {
                QStringList outcomes;
                for (const QString &line : appLog().mid(from).split(QLatin1Char('\n'))) {
                    if (line.contains(QLatin1String("left on the clipboard len=")))
                        outcomes.append(QStringLiteral("left"));
                    else if (line.contains(QLatin1String("finish(.success)")))
                        outcomes.append(QStringLiteral("pasted"));
                }
                return outcomes;
            };
            dictate();
            if (QTest::currentTestFailed())
                return;
            tally.judge(i, m_answer, kept,
                        {[this] { return m_editor->fieldText(); }, [&] { return said().value(said().size() - 1) == QLatin1String("left"); },
                         [&] { return said().contains(QStringLiteral("left")); }, clipboard});
            test::stopProcess(owner);
            // The app takes the next press once the outcome is gone.
            QTest::qWait(3500);
        }
        qInfo("%s", qPrintable(tally.summary(takes)));
        QVERIFY2(tally.wrong.isEmpty(), qPrintable(tally.wrong.join(QStringLiteral("; "))));
    }

    // The take ends while a Wayland window has the focus, where neither XTest nor a uinput keyboard
    // reaches: the text waits on the clipboard and the overlay says so; nothing lands in the editor.
    void aWaylandWindowGetsTheTextOnTheClipboard()
    {
        const QString editorText = m_editor->fieldText();
        m_answer = secondText;
        m_office->setHolding(true);
        dictate();
        QTRY_COMPARE_WITH_TIMEOUT(m_office->heldCount(), 1, 30000);

        QVERIFY(focusAWaylandWindow());

        m_office->setHolding(false);
        // The overlay says where the text is, as a screen reader reads it (while it shows, 3 s).
        const QString message = CustomerError::leftOnClipboard();
        QList<test::AtSpiNode> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = test::readApplication(QStringLiteral("Murvane")),
                                  test::findNode(nodes, message).has_value()),
                                 30000);
        QVERIFY(test::findNode(nodes, message)->has(ATSPI_STATE_VISIBLE));
        QVERIFY(logged(QStringLiteral("finish(.error) not pasted, left on the clipboard")));
        QVERIFY(logged(QStringLiteral("paste() entry: path=none (the focused window is a Wayland window and "
                                      "/dev/uinput is not writable) len=%1")
                           .arg(secondText.size())));
        // The overlay shows while the message does.
        QVERIFY(onXWayland(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            QStringLiteral("^Murvane overlay$")}));
        QTRY_COMPARE_WITH_TIMEOUT(onXWayland(QStringLiteral("xclip"), {"-out", "-selection", "clipboard"}),
                                  std::optional(secondText), 10000);
        QCOMPARE(m_editor->fieldText(), editorText);
    }

    // The key goes down in an X11 window; the focus moves to a Wayland window while it is held,
    // and it is let go there, where X never hears it. The take ends as the focus leaves the X11
    // windows, as at a key-up, and records nothing after.
    void aKeyLetGoInAWaylandWindowEndsTheTake()
    {
        // The X11 editor in front again, and the last outcome put away.
        test::stopProcess(m_waylandWindow);
        QVERIFY2(QTest::qWaitFor([&] { return onXWayland(QStringLiteral("xdotool"), {"getactivewindow"}).has_value(); },
                                 15000),
                 "the X11 editor did not get the focus back");
        QTRY_VERIFY_WITH_TIMEOUT(appLog().lastIndexOf(QStringLiteral("— ordered out"))
                                     > appLog().lastIndexOf(QStringLiteral("START recording")),
                                 15000);
        m_answer = QStringLiteral("ended where the focus went");
        const qsizetype starts = appLog().count(QStringLiteral("START recording"));
        const qsizetype stops = appLog().count(QStringLiteral("STOP. pcmBytes="));

        QElapsedTimer held;
        held.start();
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QVERIFY2(QTest::qWaitFor([&] { return appLog().count(QStringLiteral("START recording")) > starts; }, 15000),
                 "holding left Alt in the XWayland window started no take");
        // The user speaks while holding it: a take with nothing said before the focus left is
        // "no speech", whatever ended it.
        QVERIFY(m_pulse->playIntoMicrophone(m_speech));
        QVERIFY(focusAWaylandWindow());
        const qint64 focusLeftMs = held.elapsed();

        // The key is still down: only the focus moved.
        const bool ended = QTest::qWaitFor([&] { return appLog().count(QStringLiteral("STOP. pcmBytes=")) > stops; }, 10000);
        const qint64 endedMs = held.elapsed();
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")}));
        QVERIFY2(ended, "the take ran on after the key was let go in the Wayland window");
        qInfo("the take ended %lld ms after the focus was seen leaving", endedMs - focusLeftMs);
        QVERIFY(logged(QStringLiteral("the keyboard focus left the X11 windows with 1 key(s) down: taken as let go")));

        // What was recorded ends where the focus left (seen here a little later), not at the key-up.
        static const QRegularExpression length(QStringLiteral("STOP\\. pcmBytes=(\\d+)"));
        QRegularExpressionMatch match;
        for (QRegularExpressionMatchIterator all = length.globalMatch(appLog()); all.hasNext();)
            match = all.next();
        QVERIFY(match.hasMatch());
        const double seconds = match.captured(1).toDouble() / 32000.0;
        QVERIFY2(seconds <= focusLeftMs / 1000.0 + 0.1, qPrintable(QString::number(seconds)));
        // The text waits on the clipboard: the Wayland window has the focus.
        QTRY_COMPARE_WITH_TIMEOUT(onXWayland(QStringLiteral("xclip"), {"-out", "-selection", "clipboard"}),
                                  std::optional(m_answer), 30000);
    }

    // Started at login (the autostart entry, or a session manager restoring the session with Qt's
    // -session) while the user types in an XWayland editor, with keys that reach X11 windows only
    // (a working state the status describes, not a permission to ask for). Weston gives every
    // window that shows the keyboard, whatever the window asks: the app shows none, not even as a
    // new version or a first start would have it, and every key typed lands in the editor.
    // Started again from the menu, it opens its window.
    void aLoginStartLeavesTheKeyboardInTheEditor_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("settings"); // false: no settings.json yet
        QTest::newRow("autostart entry, a new version") << QStringList{QStringLiteral("--autostart")} << true;
        QTest::newRow("session restored") << QStringList{QStringLiteral("-session"), QStringLiteral("10d2f4a7_1")} << true;
        QTest::newRow("autostart entry, no settings yet") << QStringList{QStringLiteral("--autostart")} << false;
    }

    void aLoginStartLeavesTheKeyboardInTheEditor()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, settings);
        test::stopProcess(m_app);
        test::stopProcess(m_waylandWindow);
        if (settings) {
            JsonSettingsStore store(AppPaths::settingsFilePath());
            Preferences(store).setLastRunAppVersion(QStringLiteral("0.0 (0)"));
        } else {
            QFile::remove(AppPaths::settingsFilePath());
        }
        const qsizetype notOpened = appLog().count(QStringLiteral("launch window: not opened at login"));

        // The editor the user types in, started last: weston gives it the focus.
        test::TextWindowProcess editor;
        QProcessEnvironment xwayland;
        xwayland.insert(QStringLiteral("DISPLAY"), m_weston->xwaylandDisplay());
        QVERIFY(editor.start({}, xwayland));
        const std::optional<QString> typing = onXWayland(QStringLiteral("xdotool"), {"getactivewindow"});
        QVERIFY(typing);

        m_app.setProcessEnvironment(m_weston->environment());
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(executable(), arguments);
        QVERIFY(m_app.waitForStarted(5000));
        // The launch has decided about its window: it said so, or the window shows.
        const auto murvaneWindow = [this] {
            return onXWayland(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Murvane$"});
        };
        QVERIFY2(QTest::qWaitFor([&] {
            return appLog().count(QStringLiteral("launch window: not opened at login")) > notOpened || murvaneWindow();
        }, 30000), qPrintable(appLog().right(3000)));
        QVERIFY(appLog().contains(QStringLiteral(" started (pid %1, autostart=true)").arg(m_app.processId())));
        const QString text = QStringLiteral("typed at login");
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                             QStringLiteral("30"), text}));
        QTRY_COMPARE_WITH_TIMEOUT(editor.fieldText(), text, 10000);
        QCOMPARE(onXWayland(QStringLiteral("xdotool"), {"getactivewindow"}), typing);
        QVERIFY(!murvaneWindow());
        QCOMPARE(m_app.state(), QProcess::Running);

        // Started again from the menu: the window opens.
        QProcess again;
        again.setProcessEnvironment(m_weston->environment());
        again.start(executable(), {});
        QVERIFY(again.waitForFinished(15000));
        QCOMPARE(again.exitCode(), 0);
        QVERIFY2(QTest::qWaitFor([&] { return murvaneWindow().has_value(); }, 15000), "the window did not open");
    }
};

QTEST_GUILESS_MAIN(WaylandDesktopTest)
#include "WaylandDesktopTest.moc"
