#include "testlib/PrivatePulseServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace murvane::test {

namespace {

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

} // namespace

PrivatePulseServer::~PrivatePulseServer()
{
    stop();
}

std::optional<QString> PrivatePulseServer::start()
{
    for (const char *tool : {"pulseaudio", "pactl", "paplay"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    }
    if (!m_runtimeDir.isValid())
        return QStringLiteral("no temporary folder");
    QFile::setPermissions(m_runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_runtimeDir.path().toLocal8Bit());
    // An explicit server also keeps libpulse from spawning or finding any other daemon.
    qputenv("PULSE_SERVER", ("unix:" + m_runtimeDir.path() + "/pulse/native").toLocal8Bit());

    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {"--daemonize=no", "--exit-idle-time=-1", "-n", "--load=module-native-protocol-unix",
                    "--load=module-null-sink sink_name=" + sinkName});
    if (!m_daemon.waitForStarted(5000))
        return QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();

    QDeadlineTimer deadline(10000);
    while (!pactl({"info"})) {
        if (deadline.hasExpired() || m_daemon.state() != QProcess::Running) {
            stop();
            return QStringLiteral("pulseaudio did not come up");
        }
        QThread::msleep(50);
    }
    if (!pactl({"load-module", "module-remap-source", "master=" + sinkName + ".monitor",
                "source_name=" + microphoneName})
        || !pactl({"set-default-source", microphoneName}) || !pactl({"set-default-sink", sinkName})) {
        stop();
        return QStringLiteral("the virtual microphone could not be set up");
    }
    return std::nullopt;
}

std::optional<QString> PrivatePulseServer::pactl(const QStringList &arguments) const
{
    return run(QStringLiteral("pactl"), arguments, 10000);
}

bool PrivatePulseServer::playIntoMicrophone(const QString &wavPath) const
{
    return run(QStringLiteral("paplay"), {"--device=" + sinkName, wavPath}, 30000).has_value();
}

void PrivatePulseServer::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

} // namespace murvane::test
