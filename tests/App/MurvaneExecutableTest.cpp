// Starts the real executable in the test session's desktop (private D-Bus and keyring) with a
// temporary home, and checks what a first launch leaves behind.
#include "Support/AppPaths.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class MurvaneExecutableTest : public QObject {
    Q_OBJECT

private slots:
    void firstLaunch()
    {
        const QString executable = qEnvironmentVariable("MURVANE_EXECUTABLE");
        QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        QVERIFY2(qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE"), "run inside scripts/desktop-session");

        TempHome home;
        QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
        QFile settings(AppPaths::settingsFilePath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"launchAtLogin": false})");
        settings.close();
        // An entry left from when opening at login was on: the setting now says off.
        QDir().mkpath(QFileInfo(AppPaths::autostartFilePath()).absolutePath());
        QFile autostart(AppPaths::autostartFilePath());
        QVERIFY(autostart.open(QIODevice::WriteOnly));
        autostart.write("[Desktop Entry]\nType=Application\nName=Murvane\nExec=murvane --autostart\n");
        autostart.close();

        QProcess app;
        app.setProgram(executable);
        app.setArguments({QStringLiteral("--autostart")});
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start();
        QVERIFY(app.waitForStarted(5000));

        const QString logPath = AppPaths::logFilePath();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logPath).contains(QStringLiteral("keyring opened")), 15000);
        const QString log = readAll(logPath);
        QVERIFY(log.contains(QStringLiteral(" started (pid %1, autostart=true)").arg(app.processId())));
        QVERIFY(!log.contains(QStringLiteral("keyring unavailable")));

        // The setting was read and the autostart entry removed; the data folder is private.
        QVERIFY(!QFileInfo::exists(AppPaths::autostartFilePath()));
        QCOMPARE(QFileInfo(AppPaths::supportDirectory()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(logPath).permissions() & 0x0077, QFileDevice::Permissions());

        app.terminate();
        QVERIFY(app.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(MurvaneExecutableTest)
#include "MurvaneExecutableTest.moc"
