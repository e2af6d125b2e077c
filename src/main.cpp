#include "Application/InstanceGuard.h"
#include "Application/LinuxPlatformBackends.h"
#include "Application/MurvaneApp.h"
#include "Application/ProcessEnd.h"
#include "Application/QtPlatformChoice.h"
#include "Application/QuitOnSignal.h"
#include "Support/QuitGate.h"
#include "Auth/GoogleNativeAuth.h"
#include "Network/BaseUrlPolicy.h"
#include "Platform/Linux/DesktopNotification.h"
#include "Platform/Linux/SingleInstance.h"
#include "Platform/X11/X11DisplayLoss.h"
#include "Support/AppInfo.h"
#include "Support/AppVersion.h"
#include "Support/BuildConfig.h"
#include "Support/FreedMemory.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Support/UserEnvironment.h"
#include "Views/LinkedModules.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QThread>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <optional>
#include <vector>

#ifdef MURVANE_TEST_HOOKS
#include "History/HistoryStore.h"
#include "Platform/Clipboard/SystemPasteboard.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace murvane;

namespace {

// Sets a variable for what starts in this process now; programs started later get the caller's.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }

    void restore() const
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// A link in one of the schemes the desktop opens us with (a sign-in callback from the browser).
bool isLink(const QString &argument)
{
    const QString scheme = argument.section(QLatin1Char(':'), 0, 0);
    return argument.contains(QLatin1Char(':')) && !scheme.isEmpty()
           && (scheme.compare(QLatin1String("murvane"), Qt::CaseInsensitive) == 0
               || scheme.compare(GoogleOAuthClient::builtIn().redirectScheme(), Qt::CaseInsensitive) == 0);
}

// A sign-in callback among the arguments, or a request to show the window.
InstanceMessage launchMessage(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (isLink(argument) && url.isValid())
            return InstanceMessage{InstanceMessage::Kind::callback, url};
    }
    return InstanceMessage{};
}

// How long a launch waits for a copy that is quitting to let go: its quit is bounded to seconds,
// but on a loaded machine the kernel took up to 21 s more to tear an ended copy down.
constexpr auto endingCopyBound = std::chrono::seconds(60);

// Hands this launch's request to the copy that runs. The exit status when this launch ends here;
// none when it goes on as the running copy (the other one has ended). A start at login asks
// nothing of a copy that runs (the autostart entry beside a session manager's restore): its window
// would take the keyboard from where the user types.
std::optional<int> handToRunningCopy(SingleInstance &instance, const InstanceMessage &message, bool loginStart)
{
    const auto deadline = std::chrono::steady_clock::now() + endingCopyBound;
    for (;;) {
        const qint64 holder = instance.holderPid();
        // Past its last word a copy answers nothing; only its lock is left, for moments. One that
        // has begun quitting may hang in it, answering nothing either: it is waited for all the same.
        if (!instance.holderIsQuitting()) {
            if (loginStart && message.kind == InstanceMessage::Kind::open) {
                std::fprintf(stderr, "Murvane is already running (pid %lld); a start at login leaves it as it is\n",
                             static_cast<long long>(holder));
                return 0;
            }
            SingleInstance::Delivery delivery = instance.deliver(message);
            const bool dropped = delivery == SingleInstance::Delivery::unsendable;
            if (dropped) {
                // No sign-in could use it: the running copy is only brought forward.
                if (message.encode().size() > InstanceMessage::maxLineBytes)
                    std::fprintf(stderr, "Murvane: the sign-in callback is longer than %lld bytes and was dropped\n",
                                 static_cast<long long>(InstanceMessage::maxLineBytes));
                else
                    std::fprintf(stderr, "Murvane: the sign-in callback could not be passed on and was dropped\n");
                delivery = instance.deliver(InstanceMessage{});
            }
            if (delivery == SingleInstance::Delivery::answered)
                return dropped ? 1 : 0;
            if (delivery == SingleInstance::Delivery::unsendable)
                return 1;
            // The running copy may just have ended; one that hangs keeps the lock.
            if (instance.claim() != SingleInstance::Role::secondary)
                return std::nullopt;
            if (delivery == SingleInstance::Delivery::notAnswered && !instance.holderIsQuitting()) {
                std::fprintf(stderr, "Murvane is already running but does not answer\n");
                return 1;
            }
        }
        // It is quitting, or ending: this launch starts once it has let go.
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        std::fprintf(stderr, "Murvane: waiting up to %lld s for the copy that is quitting (pid %lld) to end\n",
                     static_cast<long long>(std::max<qint64>(left.count(), 0)), static_cast<long long>(holder));
        if (instance.claimOnceEnded(holder, deadline) != SingleInstance::Role::secondary)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "Murvane: the copy that is quitting (pid %lld) has not ended after %lld s; start Murvane "
                                 "again once it has\n",
                         static_cast<long long>(holder), static_cast<long long>(endingCopyBound.count()));
            return 1;
        }
        // Another copy took over meanwhile: the request goes to it.
    }
}

// Google's endpoints under a loopback address, for the desktop tests' fake of Google; any other
// address is ignored, so a stray variable never sends a sign-in code elsewhere.
GoogleOAuthClient googleClient()
{
    GoogleOAuthClient google = GoogleOAuthClient::builtIn();
    const QUrl base(qEnvironmentVariable("MURVANE_TEST_GOOGLE_URL"));
    if (base.isValid() && base.scheme() == QLatin1String("http") && BaseUrlPolicy::isLoopbackHost(base.host())) {
        google.authorizeEndpoint = base.resolved(QUrl(QStringLiteral("/o/oauth2/v2/auth")));
        google.tokenEndpoint = base.resolved(QUrl(QStringLiteral("/token")));
    }
    return google;
}

#ifdef MURVANE_TEST_HOOKS
// Test builds only, for the quit tests, with MURVANE_TEST_HOLD_MAIN_MS set: on SIGUSR2 the main
// thread puts MURVANE_TEST_CLIPBOARD on the clipboard (as a paste puts the user's text back),
// queues a history entry, says "held" on stderr and is then held that long, as drawing a window on
// a loaded machine holds it.
void installTestHold(MurvaneApp &app)
{
    static int pipeEnds[2] = {-1, -1};
    const int holdMs = qEnvironmentVariableIntValue("MURVANE_TEST_HOLD_MAIN_MS");
    if (holdMs <= 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    std::signal(SIGUSR2, [](int) { [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], "h", 1); });
    auto *notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, holdMs] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(pipeEnds[0], &byte, 1);
        static SystemPasteboard *board = new SystemPasteboard; // lives as long as the clipboard it wrote
        board->writeString(PasteboardSelection::clipboard, qEnvironmentVariable("MURVANE_TEST_CLIPBOARD"));
        app.root().historyStore().append(QStringLiteral("written just before the quit"), 1.0, std::nullopt);
        std::fprintf(stderr, "Murvane test: main thread held\n");
        QThread::msleep(static_cast<unsigned long>(holdMs));
    });
}
#endif

#ifdef MURVANE_TEST_HOOKS
// Test builds only, for the benchmark that drives the executable: the hosted providers' fixed
// addresses under loopback servers, MURVANE_TEST_PROVIDER_URL (http, every request) and
// MURVANE_TEST_PROVIDER_STREAM_URL (ws, the live streams). Any other address is ignored.
void pointProvidersAtLoopback(ProviderEndpoints &endpoints)
{
    const auto loopback = [](const char *name, const QString &scheme) -> std::optional<QUrl> {
        const QUrl base(qEnvironmentVariable(name));
        if (base.isValid() && base.scheme() == scheme && BaseUrlPolicy::isLoopbackHost(base.host()))
            return base;
        return std::nullopt;
    };
    if (const std::optional<QUrl> base = loopback("MURVANE_TEST_PROVIDER_URL", QStringLiteral("http"))) {
        endpoints.deepgramBatch = endpoints.groq = endpoints.xaiBatch = *base;
        endpoints.grokCleanup = endpoints.groqCleanup = base->resolved(QUrl(QStringLiteral("/v1/chat/completions")));
    }
    if (const std::optional<QUrl> base = loopback("MURVANE_TEST_PROVIDER_STREAM_URL", QStringLiteral("ws")))
        endpoints.deepgramLive = endpoints.xaiLive = *base;
}
#endif

void printUsage(std::FILE *stream, const char *program)
{
    std::fprintf(stream,
                 "Usage: %s [--autostart] [murvane:URL]\n"
                 "Dictation for the desktop: hold the dictation key, speak, and the text is pasted at\n"
                 "the cursor. One copy runs; starting it again shows its window.\n"
                 "\n"
                 "  --autostart   start as at login: open no window unless something needs you,\n"
                 "                and take no keyboard focus\n"
                 "  murvane:URL   a sign-in link from the browser, handed to the copy that runs\n"
                 "  -h, --help    show this help and end\n"
                 "  -v, --version show the version and end\n"
                 "Qt's own options are taken too (-platform NAME, -display NAME, -style NAME, and\n"
                 "the others Qt documents), and so is a session manager's -session ID.\n",
                 program);
}

// An argument as it is echoed back: cut short, so that a huge one does not flood the terminal, and
// with its control characters written out, so that none of them acts on the terminal (a title or
// colour change, text moved by a bidi override).
QString shownArgument(const char *argument)
{
    constexpr qsizetype shown = 80;
    QString text = QString::fromLocal8Bit(argument);
    if (text.size() <= shown)
        return UnicodeText::withControlsShown(text);
    qsizetype cut = shown;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return UnicodeText::withControlsShown(text.left(cut)) + QStringLiteral("… (%1 characters)").arg(text.size());
}

// --help and --version answer on the terminal, and an argument we do not know gets the usage on
// stderr (status 2), all before the app touches the desktop or any file: a mistyped option must
// not start the whole app. Nothing when the launch is a real one.
std::optional<int> answerOnTheTerminal(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        // Qt's own options are Qt's to take, with their values.
        if (const int span = QtOptions::span(argc, argv, i); span > 0) {
            i += span - 1;
            continue;
        }
        const QByteArray argument(argv[i]);
        if (argument == "--version" || argument == "-v") {
            std::printf("Murvane %s\n", qPrintable(AppVersion::current()));
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            printUsage(stdout, argv[0]);
            return 0;
        }
        if (argument == "--autostart" || isLink(QString::fromLocal8Bit(argument)))
            continue;
        std::fprintf(stderr, "Murvane: unknown argument \"%s\"\n", qPrintable(shownArgument(argv[i])));
        printUsage(stderr, argv[0]);
        return 2;
    }
    return std::nullopt;
}

// Says on stderr, and in a notification (started from a menu or at login, nothing shows stderr),
// why the app cannot start here; the status to end with. A bus that does not answer delays the end
// by two seconds at most.
int cannotStart(int argc, char *argv[], const QString &problem)
{
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    const QCoreApplication core(argc, argv);
    DesktopNotification::show(QStringLiteral("Murvane could not start"), problem, 2000);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    FreedMemory::returnLargeBlocksWhenFreed();
    if (const std::optional<int> status = answerOnTheTerminal(argc, argv))
        return *status;

    // Qt's own bridge otherwise reads the accessibility launcher's status with a blocking call on
    // this thread when it is created and each time the launcher appears: a launcher busy starting
    // the accessibility bus (which we ask it to) froze the whole app for up to D-Bus's 25 s
    // timeout, quitting included. Set, the bridge skips that read and joins the accessibility bus
    // as soon as the launcher gives its address (asked for asynchronously), as it would for the
    // IsEnabled we switch on. It stays set: the bridge may read it whenever the launcher appears.
    // Programs started later get the user's own environment (UserEnvironment::forChildren()).
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        UserEnvironment::setForThisProcess("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    // When a bus connection drops while Qt subscribes to a named service's signals (the bridge does
    // so on the accessibility bus right after joining it), Qt 6.4 blocks on a call that was never
    // sent, and libdbus aborts the process for that by default. Logged instead, the call fails
    // with "disconnected" like any other on a dropped bus.
    if (!qEnvironmentVariableIsSet("DBUS_FATAL_WARNINGS"))
        UserEnvironment::setForThisProcess("DBUS_FATAL_WARNINGS", "0");

    // A GTK platform theme (chosen on GTK desktops) starts GTK's own accessibility bridge in here:
    // it shares libatspi's bus with the focused-text reader and hands it to the main thread's loop.
    // Our windows are exposed by Qt's bridge, which does not read this variable; programs started
    // later must not inherit it, so it is only held while the theme loads.
    // The main thread must not run GLib's default context either: libatspi hands every direct
    // connection to an application to that context until the reader thread takes it over, and
    // the main thread dispatching it meanwhile races the reader (a crash). Qt's own loop does
    // the main thread's work; nothing of ours needs GLib's there.
    // In a Wayland session the windows run on XWayland (QtPlatformChoice says why). Given as the
    // last argument, where it beats any other, rather than through QT_QPA_PLATFORM, so that Qt
    // programs we start (a file manager) keep their own.
    // Qt's -display names the X display for the whole process, our own connections to it and the
    // programs we start (the clipboard keeper) included.
    const std::optional<QByteArray> displayOption = QtOptions::value(argc, argv, "-display");
    if (displayOption)
        qputenv("DISPLAY", *displayOption);
    const QtPlatformChoice platform = QtPlatformChoice::decide(QtPlatformChoice::currentSession(argc, argv));
    if (!platform.problem.isEmpty())
        return cannotStart(argc, argv, platform.problem);
    std::vector<char *> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    QByteArray platformName = platform.platform.value_or(QByteArray());
    if (platform.platform)
        arguments.insert(arguments.end(), {platformOption, platformName.data()});
    int argumentCount = int(arguments.size());
    arguments.push_back(nullptr);

    // Watched before Qt connects: a logout during the start ends the app as one after it does, and
    // a display already gone never reaches Qt's abort.
    const QByteArray qtPlatform = platform.platform.value_or(QtPlatformChoice::currentSession(argc, argv).qpaPlatform);
    bool displayWatched = false;
    if (qtPlatform.isEmpty() || qtPlatform.startsWith("xcb")) {
        // A display that does not answer now never ran the app (a stale DISPLAY in a terminal, a
        // typo): said as such, and a failure for whoever started it.
        if (!X11DisplayLoss::install(&ProcessEnd::endForLostDisplay)) {
            const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
            const QString problem = QStringLiteral("Murvane could not connect to the X display \"%1\" (%2): no X server "
                                                   "answers there, or it refused the connection.")
                                        .arg(shownArgument(display.toLocal8Bit().constData()),
                                             displayOption ? QStringLiteral("given by -display")
                                                           : QStringLiteral("named by DISPLAY"));
            Log::coordinator().error(problem);
            return cannotStart(argc, argv, problem);
        }
        displayWatched = true;
    }

    const ScopedEnvironment noBridge("NO_AT_BRIDGE", "1");
    const ScopedEnvironment noGlibLoop("QT_NO_GLIB", "1");
    QApplication app(argumentCount, arguments.data());
    noBridge.restore();
    noGlibLoop.restore();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (!displayWatched && !X11DisplayLoss::install(&ProcessEnd::endForLostDisplay))
            ProcessEnd::endForLostDisplay();
        X11DisplayLoss::adoptApplicationConnection();
    }
    QApplication::setApplicationName(AppInfo::name);
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::appVersion));
    QApplication::setDesktopFileName(AppInfo::desktopId);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/murvane/icons/murvane.svg")));
    // The app lives in the tray; closing a window never quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    // One copy runs: a later launch hands its request to it and ends here, before it builds or
    // touches anything.
    const InstanceMessage message = launchMessage(QCoreApplication::arguments());
    // A session manager restoring the app (Qt's -session) starts it at login as its autostart
    // entry does.
    const bool loginStart = QCoreApplication::arguments().contains(QStringLiteral("--autostart"))
        || QtOptions::value(argc, argv, "-session").has_value();
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Role::secondary) {
        const QList<qint32> running{static_cast<qint32>(instance.holderPid())};
        if (InstanceGuard::shouldTerminateAsDuplicate(running, static_cast<qint32>(QCoreApplication::applicationPid()))) {
            if (const std::optional<int> status = handToRunningCopy(instance, message, loginStart))
                return *status;
        }
    }

    QuitOnSignal quitOnSignal;
    quitOnSignal.raiseOnSignal(&SingleInstance::markQuitting, &instance);
    AppRoot::Options options;
    options.autostart = loginStart;
    options.compositorFocusesNewWindows = platform.waylandSession;
    options.updateFeedUrl = QString::fromUtf8(BuildConfig::updateFeedUrl);
    options.google = googleClient();
#ifdef MURVANE_TEST_HOOKS
    pointProvidersAtLoopback(options.providerEndpoints);
#endif
    options.quitGate = &QuitGate::shared();

    int status = 0;
    QDeadlineTimer workersDeadline;
    {
        const QString executable = QCoreApplication::applicationFilePath();
        MurvaneApp murvane(linuxPlatformBackends(executable), options, AppDelegate::Environment::system(executable));
        murvane.serveLaunches(instance);
        QObject::connect(&quitOnSignal, &QuitOnSignal::quitRequested, &murvane, &MurvaneApp::quit);
        QObject::connect(&murvane, &MurvaneApp::quitting, &quitOnSignal, &QuitOnSignal::quitBegan);
        if (!platform.note.isEmpty())
            Log::coordinator().notice(platform.note);
#ifdef MURVANE_TEST_HOOKS
        installTestHold(murvane);
#endif
        murvane.launch();
        // Started by the browser with a callback while no copy ran: no sign-in waits for it here.
        if (message.kind == InstanceMessage::Kind::callback)
            murvane.handleCallbackUrl(message.url);
        status = app.exec();
        workersDeadline = murvane.workersDeadline();
    }
    ProcessEnd::waitForWorkers(workersDeadline, status);
    return status;
}
