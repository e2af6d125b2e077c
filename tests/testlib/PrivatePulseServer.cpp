/*
 * Starts a private PulseAudio, or else PipeWire with its session manager and pipewire-pulse, as
 * child processes whose runtime, home, config, state and data folders all sit in one temporary
 * folder. It also points this process's libpulse at that server through environment variables.
 * start() picks the commands and stores them so that restart() can launch the same set again.
 * launch() starts the daemons, polls pactl info until the server answers, then builds the virtual
 * microphone from a null sink and a remap source. Every failure path stops the daemons already
 * started, last one first, before it returns its reason.
 */
#include "testlib/PrivatePulseServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace murvane::test {

namespace {

// Runs a tool to completion. It gives none on a time-out (after killing the tool), a crash or a
// non-zero exit code, and otherwise the tool's standard output as UTF-8.
std::optional<QString> run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool installed(const QString &tool)
{
    return !QStandardPaths::findExecutable(tool).isEmpty();
}

// The daemons of the server installed here, in the order they start; none when neither is.
std::optional<QList<QStringList>> serverCommands(const QString &sinkName)
{
    // PulseAudio is chosen when both servers are installed; its one daemon loads the native socket
    // and the null sink itself, never exits when idle, and -n skips its default script.
    if (installed(QStringLiteral("pulseaudio"))) {
        return QList<QStringList>{{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                   "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=" + sinkName}};
    }
    // wireplumber is preferred and pipewire-media-session is the fallback; all three PipeWire
    // programs must be installed, and pipewire starts first.
    const QString sessionManager = installed(QStringLiteral("wireplumber")) ? QStringLiteral("wireplumber")
                                                                            : QStringLiteral("pipewire-media-session");
    if (installed(QStringLiteral("pipewire")) && installed(QStringLiteral("pipewire-pulse")) && installed(sessionManager))
        return QList<QStringList>{{"pipewire"}, {sessionManager}, {"pipewire-pulse"}};
    return std::nullopt;
}

} // namespace

PrivatePulseServer::~PrivatePulseServer()
{
    stop();
}

std::optional<QString> PrivatePulseServer::start()
{
    // pactl drives the set-up and the readiness checks, and paplay plays sound into the
    // microphone.
    for (const char *tool : {"pactl", "paplay"}) {
        if (!installed(QString::fromLatin1(tool)))
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    }
    const std::optional<QList<QStringList>> commands = serverCommands(sinkName);
    if (!commands)
        return QStringLiteral("neither PulseAudio nor PipeWire's pulse server is installed");
    if (!m_runtimeDir.isValid())
        return QStringLiteral("no temporary folder");
    QFile::setPermissions(m_runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // These are set before any daemon starts, so the children, which copy the current environment,
    // and this process's libpulse all use the private folder.
    qputenv("XDG_RUNTIME_DIR", m_runtimeDir.path().toLocal8Bit());
    // An explicit server also keeps libpulse from spawning or finding any other daemon.
    qputenv("PULSE_SERVER", ("unix:" + m_runtimeDir.path() + "/pulse/native").toLocal8Bit());

    // Kept for restart(), which launches again without checking the tools a second time.
    m_commands = *commands;
    return launch(m_commands);
}

std::optional<QString> PrivatePulseServer::restart()
{
    // stop() does nothing when no daemon is left, so restart() also works after a SIGKILL.
    stop();
    return launch(m_commands);
}

bool PrivatePulseServer::signal(int signalNumber) const
{
    // The last daemon is the one that clients talk to: pulseaudio alone, or pipewire-pulse, which
    // is last of the three.
    if (m_daemons.empty() || m_daemons.back()->state() != QProcess::Running)
        return false;
    return ::kill(pid_t(m_daemons.back()->processId()), signalNumber) == 0;
}

std::optional<QString> PrivatePulseServer::launch(const QList<QStringList> &commands)
{
    if (const std::optional<QString> problem = startDaemons(commands))
        return problem;

    // Polls pactl info every 50 ms for up to 10 s; a daemon that has exited ends the wait early
    // instead of running out the deadline.
    QDeadlineTimer deadline(10000);
    while (!pactl({"info"})) {
        const bool exited = std::any_of(m_daemons.begin(), m_daemons.end(),
                                        [](const auto &daemon) { return daemon->state() != QProcess::Running; });
        if (deadline.hasExpired() || exited) {
            stop();
            // Names the last daemon, the one that pactl reaches.
            return commands.last().first() + QStringLiteral(" did not come up");
        }
        QThread::msleep(50);
    }
    // PulseAudio loaded the sink at its start; PipeWire's pulse server takes it as a module.
    if ((commands.size() > 1 && !pactl({"load-module", "module-null-sink", "sink_name=" + sinkName}))
        || !pactl({"load-module", "module-remap-source", "master=" + sinkName + ".monitor",
                   "source_name=" + microphoneName})
        || !pactl({"set-default-source", microphoneName}) || !pactl({"set-default-sink", sinkName})) {
        // When there are several commands the server is PipeWire, which needs the null sink loaded
        // now; the microphone is a remap source on the sink's monitor, and both become the
        // defaults. Any failed step tears everything down.
        stop();
        return QStringLiteral("the virtual microphone could not be set up");
    }
    return std::nullopt;
}

std::optional<QString> PrivatePulseServer::startDaemons(const QList<QStringList> &commands)
{
    // Their settings and state (default devices, cookie) go to the private folder, not the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each variable's folder is created before use, e.g. XDG_CONFIG_HOME becomes
    // <runtime>/home/config.
    const QDir home(m_runtimeDir.path());
    for (const auto &[name, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "home/config"},
                                       {"XDG_STATE_HOME", "home/state"}, {"XDG_DATA_HOME", "home/data"}}) {
        home.mkpath(QString::fromLatin1(folder));
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(folder)));
    }
    for (const QStringList &command : commands) {
        auto daemon = std::make_unique<QProcess>();
        daemon->setProcessEnvironment(environment);
        // The daemon's error output reaches the test log, and its standard output is discarded.
        daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon->setStandardOutputFile(QProcess::nullDevice());
        daemon->start(command.first(), command.mid(1));
        const bool started = daemon->waitForStarted(5000);
        // The daemon is kept even when it failed to start, so that stop() disposes of it together
        // with the ones before it.
        m_daemons.push_back(std::move(daemon));
        if (!started) {
            // The error text is read before stop() destroys the process.
            const QString error = m_daemons.back()->errorString();
            stop();
            return command.first() + QStringLiteral(" did not start: ") + error;
        }
    }
    return std::nullopt;
}

std::optional<QString> PrivatePulseServer::pactl(const QStringList &arguments) const
{
    return run(QStringLiteral("pactl"), arguments, 10000);
}

bool PrivatePulseServer::playIntoMicrophone(const QString &wavPath) const
{
    // paplay exits once the file has played, and 30 s caps a long file; --device picks the null
    // sink whose monitor feeds virtmic.
    return run(QStringLiteral("paplay"), {"--device=" + sinkName, wavPath}, 30000).has_value();
}

void PrivatePulseServer::stop()
{
    // Daemons stop in the reverse of their start order, e.g. pipewire-pulse, then the session
    // manager, then pipewire.
    while (!m_daemons.empty()) {
        QProcess &daemon = *m_daemons.back();
        if (daemon.state() != QProcess::NotRunning) {
            ::kill(pid_t(daemon.processId()), SIGCONT); // a stopped daemon cannot end
            // terminate() sends SIGTERM; if the daemon has not exited within 5 s, kill() sends
            // SIGKILL.
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) {
                daemon.kill();
                daemon.waitForFinished(5000);
            }
        }
        // The QProcess is destroyed only after it has finished or been waited on.
        m_daemons.pop_back();
    }
}

} // namespace murvane::test
