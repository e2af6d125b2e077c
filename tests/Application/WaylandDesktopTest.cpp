// The real executable in a Wayland session (weston with XWayland, in a window of the test desktop),
// as a user meets it who has not joined the input group and has no access to /dev/uinput: the
// dictation key held in an XWayland window starts a take whose text lands in that window, also with
// a layout that moves Control or V, and a take that ends while a native Wayland window has the focus
// leaves its text on the clipboard and says so. The focus passing through "no X11 window" between
// two X11 windows while the key is held ends nothing; a key let go in a Wayland window, where X
// never hears it, ends its take as of the moment the focus left the X11 windows. Under sway, whose
// focus follows the pointer, a take goes on when the pointer or a click moves the keyboard to
// another X11 window, and sway's own Alt+Tab is a shortcut.
// Needs the desktop session (X display, session D-Bus with an unlocked keyring), weston, sway,
// XWayland, foot, xdotool, xclip, PulseAudio and espeak-ng, and fails without them.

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
#include "testlib/AppExecutable.h"
#include "testlib/AtSpiTree.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/OfficeTakeSettings.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TakeTally.h"
#include "testlib/TempHome.h"
#include "testlib/SwaySession.h"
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

using test::executable;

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
    std::unique_ptr<test::SwaySession> m_sway;
    QProcess m_foot;
    std::unique_ptr<test::TextWindowProcess> m_typing;
    std::unique_ptr<test::TextWindowProcess> m_other;
    std::optional<QString> m_typingWindow;
    std::optional<QString> m_otherWindow;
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

    std::optional<QString> activeWindow() const { return onXWayland(QStringLiteral("xdotool"), {"getactivewindow"}); }

    // The last match of `pattern`'s first group in the app's log, as a number; none without one.
    std::optional<double> lastLogged(const QString &pattern) const
    {
        const QRegularExpression expression(pattern);
        QRegularExpressionMatch match;
        for (QRegularExpressionMatchIterator all = expression.globalMatch(appLog()); all.hasNext();)
            match = all.next();
        return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
    }

    // Where the last take's recording ends, in seconds after its key went down: the microphone
    // may start some time after the key (its first frame is logged), and the take is what it
    // captured from then on.
    double lastTakeEnd() const
    {
        const double bytes = lastLogged(QStringLiteral("STOP\\. pcmBytes=(\\d+)")).value_or(-32000);
        const double beginsMs =
            lastLogged(QStringLiteral("the take's audio begins (-?\\d+) ms after the key went down")).value_or(0);
        return bytes / 32000.0 + beginsMs / 1000.0;
    }

    // The last outcome put away: the app takes the next press.
    void lastOutcomeGone()
    {
        const auto gone = [this] {
            const QString log = appLog();
            const qsizetype started = log.lastIndexOf(QStringLiteral("START recording"));
            return started < 0 || log.lastIndexOf(QStringLiteral("— ordered out")) > started;
        };
        QTRY_VERIFY_WITH_TIMEOUT(gone(), 15000);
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

    // A command against the X server sway draws on: its keys and pointer are sway's input.
    bool onSwayHost(const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_sway->hostDisplay());
        return test::runCommand(QStringLiteral("xdotool"), arguments, environment).has_value();
    }

    std::optional<QString> onSwayXWayland(const QStringList &arguments) const
    {
        return test::runCommand(QStringLiteral("xdotool"), arguments, m_sway->environment());
    }

    // The pointer put on the middle of an X11 window of sway's, or of foot's.
    bool pointAt(const std::optional<QString> &window)
    {
        QString place;
        if (window) {
            const std::optional<QString> geometry = onSwayXWayland({"getwindowgeometry", "--shell", *window});
            if (!geometry)
                return false;
            QHash<QString, int> values;
            for (const QString &line : geometry->split(QLatin1Char('\n')))
                values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
            return onSwayHost({"mousemove", QString::number(values["X"] + values["WIDTH"] / 2),
                               QString::number(values["Y"] + values["HEIGHT"] / 2)});
        }
        // foot sits left of the X11 windows.
        return onSwayHost({"mousemove", "40", "300"});
    }

    std::optional<QString> swayActiveWindow() const { return onSwayXWayland({"getactivewindow"}); }

    // sway with XWayland, foot, the app and two X11 editors side by side, in that order (sway
    // gives each new window the focus and puts it right of the last).
    void startSway()
    {
        test::stopProcess(m_app);
        test::stopProcess(m_waylandWindow);
        m_sway = std::make_unique<test::SwaySession>();
        const std::optional<QString> problem = m_sway->start();
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));

        QProcessEnvironment wayland = m_sway->environment();
        wayland.remove(QStringLiteral("DISPLAY"));
        m_foot.setProcessEnvironment(wayland);
        m_foot.setStandardOutputFile(QProcess::nullDevice());
        m_foot.setStandardErrorFile(QProcess::nullDevice());
        m_foot.start(QStringLiteral("foot"), {});
        QVERIFY(m_foot.waitForStarted(5000));
        QVERIFY2(QTest::qWaitFor([&] { return m_sway->command(QStringLiteral("[app_id=\"foot\"] focus")); }, 15000),
                 "foot's window did not open");

        // The settings as the first start had them (a login row may have removed them).
        test::writeOfficeTakeSettings(m_office->url(QStringLiteral("/")));
        const qsizetype from = appLog().size();
        m_app.setProcessEnvironment(m_sway->environment());
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(executable(), {});
        QVERIFY(m_app.waitForStarted(5000));
        QVERIFY2(QTest::qWaitFor([&] { return appLog().mid(from).contains(QStringLiteral("launch window:")); }, 30000),
                 qPrintable(appLog().right(3000)));
        QVERIFY(appLog().mid(from).contains(QStringLiteral("dictation key watched in X11 windows only")));
        // Its window opens, and sway gives it the focus once it is drawn, before the editors open.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const std::optional<QString> window = onSwayXWayland({"search", "--onlyvisible", "--name", "^Murvane$"});
                         return window && swayActiveWindow() == window;
                     },
                     30000),
                 "the app's window did not open");

        QProcessEnvironment xwayland;
        xwayland.insert(QStringLiteral("DISPLAY"), m_sway->xwaylandDisplay());
        m_typing = std::make_unique<test::TextWindowProcess>();
        QVERIFY(m_typing->start({}, xwayland));
        m_typingWindow = swayActiveWindow();
        m_other = std::make_unique<test::TextWindowProcess>();
        QVERIFY(m_other->start({}, xwayland));
        m_otherWindow = swayActiveWindow();
        QVERIFY(m_typingWindow && m_otherWindow && m_typingWindow != m_otherWindow);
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
        // A row that failed while holding the key leaves it up for the next.
        (void)test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")});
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
        m_typing.reset();
        m_other.reset();
        test::stopProcess(m_foot);
        m_sway.reset();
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
    // and it is let go there, where X never hears it. The take ends as of the moment the focus
    // left the X11 windows (once it has stayed away long enough not to be a passage between two
    // of them), and records nothing after; its text waits on the clipboard.
    void aKeyLetGoInAWaylandWindowEndsTheTake()
    {
        // An X11 window in front again, and the last outcome put away.
        test::stopProcess(m_waylandWindow);
        QVERIFY2(QTest::qWaitFor([&] { return activeWindow().has_value(); }, 15000),
                 "no X11 window got the focus back");
        lastOutcomeGone();
        m_answer = QStringLiteral("ended where the focus went");
        const qsizetype starts = appLog().count(QStringLiteral("START recording"));
        const qsizetype stops = appLog().count(QStringLiteral("STOP. pcmBytes="));

        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QElapsedTimer held;
        held.start();
        QVERIFY2(QTest::qWaitFor([&] { return appLog().count(QStringLiteral("START recording")) > starts; }, 15000),
                 "holding left Alt in the XWayland window started no take");
        // The user speaks while holding it: a take with nothing said before the focus left is
        // "no speech", whatever ended it.
        QVERIFY(m_pulse->playIntoMicrophone(m_speech));
        const double spoken = held.elapsed() / 1000.0;
        QVERIFY(focusAWaylandWindow());
        const double focusLeft = held.elapsed() / 1000.0;
        QTest::qWait(1000);
        const double keyUp = held.elapsed() / 1000.0;
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")}));

        QVERIFY2(QTest::qWaitFor([&] { return appLog().count(QStringLiteral("STOP. pcmBytes=")) > stops; }, 20000),
                 "the take ran on after the key was let go in the Wayland window");
        QVERIFY(logged(QStringLiteral("the keyboard stayed away from the X11 windows for 4 s with 1 key(s) down: "
                                      "taken as let go when it left")));
        // What was recorded ends where the focus left (seen here a little later, and by a loaded
        // app later still), before the key-up and not when the app gave up waiting for the focus,
        // and keeps what was said before.
        const double end = lastTakeEnd();
        QVERIFY2(end < keyUp && end >= spoken - 0.3,
                 qPrintable(QStringLiteral("recorded up to %1 s, spoken until %2 s, the focus left by %3 s, "
                                           "the key up at %4 s")
                                .arg(end)
                                .arg(spoken)
                                .arg(focusLeft)
                                .arg(keyUp)));
        // The text waits on the clipboard: the Wayland window has the focus.
        QTRY_COMPARE_WITH_TIMEOUT(onXWayland(QStringLiteral("xclip"), {"-out", "-selection", "clipboard"}),
                                  std::optional(m_answer), 30000);
        QVERIFY(logged(QStringLiteral("paste() entry: path=none (the focused window is a Wayland window and "
                                      "/dev/uinput is not writable) len=%1")
                           .arg(m_answer.size())));
        test::stopProcess(m_waylandWindow);
    }

    // The focus moves between X11 windows while the key is held, and the compositor passes it
    // through "no X11 window" on the way (weston for about 2 s after the focused window closes). The
    // take goes on to the key-up with every word, and its text lands where the key came up.
    void aTakeOutlivesTheFocusMovingBetweenX11Windows_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("the focused window closes, another gets the focus") << QStringLiteral("close");
        QTest::newRow("a new window takes the focus") << QStringLiteral("new");
        QTest::newRow("a dialog opens and closes") << QStringLiteral("dialog");
    }

    void aTakeOutlivesTheFocusMovingBetweenX11Windows()
    {
        QFETCH(QString, move);
        lastOutcomeGone();
        QProcessEnvironment xwayland;
        xwayland.insert(QStringLiteral("DISPLAY"), m_weston->xwaylandDisplay());
        // Windows of their own, each started last so that weston gives it the focus: the one the
        // key goes down in, the one behind it that gets the focus when it closes, the one opening.
        test::TextWindowProcess behind;
        auto typing = std::make_unique<test::TextWindowProcess>();
        test::TextWindowProcess opened;
        std::optional<QString> behindWindow;
        if (move == QLatin1String("close")) {
            QVERIFY(behind.start({}, xwayland));
            behindWindow = activeWindow();
            QVERIFY(behindWindow);
        }
        QVERIFY(typing->start({}, xwayland));
        const std::optional<QString> typingWindow = activeWindow();
        QVERIFY(typingWindow && typingWindow != behindWindow);
        m_answer = QStringLiteral("said while the focus moved: ") + move;
        const qsizetype from = appLog().size();
        const auto count = [this, from](const QString &line) { return appLog().mid(from).count(line); };
        const int requests = m_office->requests().size();

        QElapsedTimer outer; // from before the key-down to after the key-up
        outer.start();
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QElapsedTimer inner; // from after the key-down to before the key-up
        inner.start();
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("START recording")) > 0; }, 15000),
                 "holding left Alt in the XWayland window started no take");
        // The user goes on speaking while the focus moves.
        QProcess speaker;
        speaker.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + test::PrivatePulseServer::sinkName, m_speech});
        QVERIFY(speaker.waitForStarted(5000));
        // A window that closed stays the active one while weston keeps the focus at None.
        if (move == QLatin1String("close")) {
            typing.reset();
            QVERIFY2(QTest::qWaitFor([&] { return activeWindow() == behindWindow; }, 15000),
                     "the window behind did not get the focus after the one in front closed");
        } else if (move == QLatin1String("new")) {
            QVERIFY(opened.start({}, xwayland));
            QVERIFY(activeWindow() != typingWindow);
        } else {
            typing->send(QStringLiteral("dialog"));
            QVERIFY2(typing->waitForLine(QStringLiteral("focus dialog-button"), 10000), "the dialog took no focus");
            QVERIFY2(QTest::qWaitFor([&] { return activeWindow() != typingWindow; }, 10000),
                     "the dialog did not become the active window");
            QTest::qWait(300);
            typing->send(QStringLiteral("close-dialog"));
            QVERIFY2(QTest::qWaitFor([&] { return activeWindow() == typingWindow; }, 15000),
                     "the window did not get the focus back from its dialog");
        }
        QVERIFY(speaker.waitForFinished(30000));
        // Held on a moment in the window that has the focus now.
        QTest::qWait(700);
        const double heldAtLeast = inner.elapsed() / 1000.0;
        const qsizetype stopsBeforeKeyUp = count(QStringLiteral("STOP. pcmBytes="));
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")}));
        const double heldAtMost = outer.elapsed() / 1000.0;
        QVERIFY2(stopsBeforeKeyUp == 0, "the take ended while the key was still down: only the focus moved");
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("STOP. pcmBytes=")) > 0; }, 15000),
                 "the key-up ended no take");

        // Every word up to the key-up, and nothing after it.
        const double end = lastTakeEnd();
        QVERIFY2(end >= heldAtLeast - 0.3 && end <= heldAtMost + 0.2,
                 qPrintable(QStringLiteral("recorded up to %1 s of a hold of %2 to %3 s")
                                .arg(end)
                                .arg(heldAtLeast)
                                .arg(heldAtMost)));
        // What the server heard: the whole recording.
        QTRY_VERIFY_WITH_TIMEOUT(m_office->requests().size() > requests, 30000);
        const test::RecordedRequest upload = m_office->requests().constLast();
        QCOMPARE(upload.path, QByteArray("/transcribe"));
        const double recorded = lastLogged(QStringLiteral("STOP\\. pcmBytes=(\\d+)")).value_or(0);
        QVERIFY2(upload.body.size() >= recorded, qPrintable(QString::number(upload.body.size())));
        // Pasted where the key came up, and said so.
        test::TextWindowProcess &target = move == QLatin1String("close") ? behind
            : move == QLatin1String("new")                             ? opened
                                                                        : *typing;
        QTRY_COMPARE_WITH_TIMEOUT(target.fieldText(), m_answer, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("finish(.success)")) == 1, 10000);
        QCOMPARE(count(QStringLiteral("taken as let go")), 0);
        if (move == QLatin1String("new"))
            QCOMPARE(typing->fieldText(), QString());
    }

    // Keys and paste that reach X11 windows only are a working state: a start from the menu opens
    // the pages, also after the permissions screen was left with "I'll finish later".
    void aStartFromTheMenuOpensHome()
    {
        const auto shown = [](const QString &name) {
            const QList<test::AtSpiNode> nodes = test::readApplication(QStringLiteral("Murvane"));
            const std::optional<test::AtSpiNode> node = test::findNode(nodes, name);
            return node && node->isShown() ? node : std::nullopt;
        };
        const auto murvaneWindow = [this] {
            return onXWayland(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Murvane$"});
        };
        if (QTest::qWaitFor([&] { return shown(QStringLiteral("I'll finish later")).has_value(); }, 3000))
            QVERIFY(test::pressNode(*shown(QStringLiteral("I'll finish later"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Sidebar")).has_value(), 15000);

        // The user closes the window, as its title bar's close button does, and starts Murvane from
        // the menu again.
        const std::optional<QString> window = murvaneWindow();
        QVERIFY(window);
        Display *display = XOpenDisplay(m_weston->xwaylandDisplay().toLocal8Bit().constData());
        QVERIFY(display);
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window->toULong();
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", xlib::False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", xlib::False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, close.xclient.window, xlib::False, NoEventMask, &close);
        XSync(display, xlib::False);
        XCloseDisplay(display);
        QTRY_VERIFY_WITH_TIMEOUT(!murvaneWindow(), 15000);

        QProcess again;
        again.setProcessEnvironment(m_weston->environment());
        again.start(executable(), {});
        QVERIFY(again.waitForFinished(15000));
        QCOMPARE(again.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Sidebar")).has_value()
                                     || shown(QStringLiteral("Three quick permissions")).has_value(),
                                 15000);
        QVERIFY2(!shown(QStringLiteral("Three quick permissions")), "a start from the menu opened the permissions screen");
        QVERIFY(shown(QStringLiteral("Sidebar")));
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

    // Under sway, whose keyboard focus follows the pointer, the key goes down in one X11 window
    // and the keyboard moves to another that was already open: the pointer moved onto it, a click
    // on it (with the focus not following the pointer), or sway's own Alt+Tab. The first two are
    // no shortcut: the take goes on to the key-up with every word and lands there. sway's Alt+Tab
    // is a shortcut: nothing is kept. A key let go in foot, where X never hears it, ends the take
    // as of the moment the keyboard left, and its text waits on the clipboard.
    void aTakeUnderSway_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("the pointer moves onto another open X11 window") << QStringLiteral("pointer");
        QTest::newRow("a click on another open X11 window") << QStringLiteral("click");
        QTest::newRow("sway's own Alt+Tab: a shortcut") << QStringLiteral("alt-tab");
        QTest::newRow("the key let go in foot") << QStringLiteral("foot");
    }

    void aTakeUnderSway()
    {
        QFETCH(QString, move);
        if (!m_sway)
            startSway();
        QVERIFY(m_sway);
        lastOutcomeGone();
        for (test::TextWindowProcess *window : {m_typing.get(), m_other.get()}) {
            window->send(QStringLiteral("set"), QStringLiteral("field"), QString());
            QTRY_COMPARE(window->fieldText(), QString());
        }
        // The key goes down in the left editor, the pointer on it.
        const std::optional<QString> typingWindow = m_typingWindow;
        const std::optional<QString> otherWindow = m_otherWindow;
        // The pointer may be on it already, where moving it there moves no focus.
        QVERIFY(m_sway->command(QStringLiteral("[id=%1] focus").arg(*typingWindow)));
        QVERIFY(pointAt(typingWindow));
        QVERIFY(QTest::qWaitFor([&] { return swayActiveWindow() == typingWindow; }, 10000));
        if (move == QLatin1String("click"))
            QVERIFY(m_sway->command(QStringLiteral("focus_follows_mouse no")));

        m_answer = QStringLiteral("said while sway moved the keyboard: ") + move;
        const qsizetype from = appLog().size();
        const auto count = [this, from](const QString &line) { return appLog().mid(from).count(line); };
        const int requests = m_office->requests().size();

        QElapsedTimer outer;
        outer.start();
        QVERIFY(onSwayHost({"keydown", "Alt_L"}));
        QElapsedTimer inner;
        inner.start();
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("START recording")) > 0; }, 15000),
                 "holding left Alt in the XWayland window started no take");
        QVERIFY(m_pulse->playIntoMicrophone(m_speech));
        const double spoken = inner.elapsed() / 1000.0;
        if (move == QLatin1String("pointer")) {
            QVERIFY(pointAt(otherWindow));
        } else if (move == QLatin1String("click")) {
            QVERIFY(pointAt(otherWindow));
            QTest::qWait(300);
            QCOMPARE(swayActiveWindow(), typingWindow); // the focus stays: it does not follow the pointer
            QVERIFY(onSwayHost({"click", "1"}));
        } else if (move == QLatin1String("alt-tab")) {
            QVERIFY(onSwayHost({"key", "Tab"}));
        } else {
            QVERIFY(pointAt(std::nullopt));
        }
        const std::optional<QString> target = move == QLatin1String("foot") ? std::nullopt : otherWindow;
        QVERIFY2(QTest::qWaitFor([&] { return swayActiveWindow() == target; }, 10000), "sway did not move the keyboard");
        const double moved = inner.elapsed() / 1000.0;
        // Held on a moment where the keyboard is now.
        QTest::qWait(move == QLatin1String("foot") ? 1000 : 700);
        const double heldAtLeast = inner.elapsed() / 1000.0;
        const qsizetype stopsBeforeKeyUp = count(QStringLiteral("STOP. pcmBytes="));
        QVERIFY(onSwayHost({"keyup", "Alt_L"}));
        const double heldAtMost = outer.elapsed() / 1000.0;
        QVERIFY(m_sway->command(QStringLiteral("focus_follows_mouse yes")));

        if (move == QLatin1String("alt-tab")) {
            // Nothing kept, nothing sent, nothing pasted, and the log says what was seen.
            QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("\u2715 CANCEL")) > 0; }, 15000),
                     "sway's Alt+Tab did not cancel the take");
            QVERIFY(count(QStringLiteral("the compositor's own window switch")) == 1);
            QVERIFY(count(QStringLiteral("the desktop switched windows while the dictation key was held")) == 1);
            QVERIFY(count(QStringLiteral("another key went down")) == 0);
            QTest::qWait(2000);
            QCOMPARE(count(QStringLiteral("STOP. pcmBytes=")), 0);
            QCOMPARE(m_office->requests().size(), requests);
            QCOMPARE(m_typing->fieldText(), QString());
            QCOMPARE(m_other->fieldText(), QString());
            return;
        }
        QVERIFY2(stopsBeforeKeyUp == 0 || move == QLatin1String("foot"),
                 "the take ended while the key was still down: only the focus moved");
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("STOP. pcmBytes=")) > 0; }, 15000),
                 "the take did not end");
        const double end = lastTakeEnd();
        if (move == QLatin1String("foot")) {
            // Up to where the keyboard left for foot, with what was said before.
            QVERIFY(count(QStringLiteral("the keyboard stayed away from the X11 windows for 4 s with 1 key(s) down: "
                                         "taken as let go when it left")) == 1);
            QVERIFY2(end <= moved + 0.1 && end >= spoken - 0.3,
                     qPrintable(QStringLiteral("recorded up to %1 s, spoken until %2 s, the keyboard left by %3 s")
                                    .arg(end)
                                    .arg(spoken)
                                    .arg(moved)));
            QTRY_COMPARE_WITH_TIMEOUT(
                test::runCommand(QStringLiteral("xclip"), {"-out", "-selection", "clipboard"}, m_sway->environment()),
                std::optional(m_answer), 30000);
            QVERIFY(count(QStringLiteral("paste() entry: path=none (the focused window is a Wayland window and "
                                         "/dev/uinput is not writable) len=%1")
                              .arg(m_answer.size()))
                    == 1);
            QCOMPARE(m_typing->fieldText(), QString());
            QCOMPARE(m_other->fieldText(), QString());
            return;
        }
        // Every word up to the key-up, pasted where it came up, and no shortcut said.
        QVERIFY2(end >= heldAtLeast - 0.3 && end <= heldAtMost + 0.2,
                 qPrintable(QStringLiteral("recorded up to %1 s of a hold of %2 to %3 s").arg(end).arg(heldAtLeast).arg(heldAtMost)));
        QTRY_VERIFY_WITH_TIMEOUT(m_office->requests().size() > requests, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_other->fieldText(), m_answer, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(count(QStringLiteral("finish(.success)")) == 1, 10000);
        QCOMPARE(m_typing->fieldText(), QString());
        QCOMPARE(count(QStringLiteral("CANCEL")), 0);
        QCOMPARE(count(QStringLiteral("the compositor's own window switch")), 0);
        QCOMPARE(count(QStringLiteral("taken as let go")), 0);
        // What moved the keyboard, as seen.
        QCOMPARE(count(QStringLiteral("(a click)")) + count(QStringLiteral("(the pointer moved onto it)")), 1);
    }
};

QTEST_GUILESS_MAIN(WaylandDesktopTest)
#include "WaylandDesktopTest.moc"
