// The README's set-up scripts on a machine without the packages, with stand-ins for apt, dpkg,
// sudo and cmake that only write down what they were asked: scripts/run asks for no test tool and
// makes the build the user's handler of the sign-in schemes; scripts/install-deps for the tests
// uses the sound server already installed and installs no program that starts at login.
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace murvane::test;

namespace {

QString sourceRoot()
{
    // The repository root is two levels above the test data folder; script paths are appended to
    // it.
    return QDir(testDataPath(QString())).absoluteFilePath(QStringLiteral("../.."));
}

QString readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so the content checks fail instead of the test
    // stopping with an error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeScript(const QString &path, const QString &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + body.toUtf8());
    file.close();
    // Owner-only read, write and execute. It returns false if opening or setting permissions
    // fails, and callers check the result with QVERIFY.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The packages only the tests, the screenshots and the fuzzing need.
const QStringList testOnlyPackages{
    "clang", "libbenchmark-dev", "qml6-module-qttest", "xvfb", "xauth", "openbox", "dbus-x11",
    "xdotool", "pulseaudio", "pulseaudio-utils", "espeak-ng", "sox", "mesa-utils", "xterm",
    "mousepad", "parcellite", "wireplumber", "weston", "xwayland", "x11-xkb-utils", "qt6-httpserver-dev",
};

// A folder of stand-ins, first on PATH. dpkg-query reports `installed` and nothing else.
struct StandIns {
    // Removed with the struct, so every test gets fresh scripts and an empty log.
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    // apt-get and dpkg-deb both append to this one log.
    QString log() const { return readAll(path(QStringLiteral("apt.log"))); }

    // dpkg-query prints one "<package> installed" line per listed package. apt-get logs its
    // arguments and, for a download, touches a parcellite .deb in the current folder. apt-cache
    // succeeds silently. dpkg-deb logs and creates an executable usr/bin/parcellite under its
    // third argument. sudo runs its command directly.
    bool write(const QStringList &installed)
    {
        QString packages;
        for (const QString &package : installed)
            packages += package + QStringLiteral(" installed\\n");
        const QString log = path(QStringLiteral("apt.log"));
        // The && chain stops at the first script that cannot be written.
        return writeScript(path("dpkg-query"), QStringLiteral("printf '%1'\n").arg(packages))
            && writeScript(path("apt-get"),
                           QStringLiteral("echo \"apt-get $*\" >> '%1'\n"
                                          "[ \"$1\" = download ] && touch parcellite_1.2.1-4_amd64.deb\n"
                                          "exit 0\n")
                               .arg(log))
            && writeScript(path("apt-cache"), QStringLiteral("exit 0\n"))
            && writeScript(path("dpkg-deb"), QStringLiteral("echo \"dpkg-deb $*\" >> '%1'\n"
                                                            "mkdir -p \"$3/usr/bin\" && touch \"$3/usr/bin/parcellite\"\n"
                                                            "chmod +x \"$3/usr/bin/parcellite\"\n")
                                                 .arg(log))
            && writeScript(path("sudo"), QStringLiteral("exec \"$@\"\n"));
    }

    // Lines of apt-get install calls.
    QStringList installs() const
    {
        QStringList lines;
        for (const QString &line : log().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Keeps only apt-get calls with an install argument, so update and download calls are
            // left out.
            if (line.startsWith(QStringLiteral("apt-get ")) && line.contains(QStringLiteral(" install ")))
                lines << line;
        }
        return lines;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The tool folder comes first, so its scripts hide the machine's package tools, while the
        // system folders still supply the shell utilities.
        environment.insert(QStringLiteral("PATH"), dir.path() + QStringLiteral(":/usr/sbin:/usr/bin:/sbin:/bin"));
        // The stand-ins' own package lock, free: the machine's package tools, at work beside the
        // tests, are no part of it.
        environment.insert(QStringLiteral("MURVANE_APT_LOCKS"), path(QStringLiteral("lock-frontend")));
        return environment;
    }
};

// Runs a script from the source root with all output merged. It kills the process after 60 s, and
// succeeds only on a normal exit with code 0. On failure the output is printed and consumed; on
// success it stays readable, as aPackageToolAtWorkIsWaitedFor reads it.
bool run(QProcess &process, const QString &script, const QStringList &arguments, const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(sourceRoot() + script, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << process.readAll();
        return false;
    }
    return true;
}

} // namespace

class SetupScriptsTest : public QObject {
    Q_OBJECT

private slots:
    void runInstallsNoTestToolAndRegistersTheSchemes()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
                 "xdg-mime is not installed (scripts/install-deps)");
        TempHome home;
        StandIns tools;
        // An empty list makes dpkg-query report nothing installed, so every package the script
        // wants must be asked for.
        QVERIFY(tools.write({}));
        // cmake builds nothing: it leaves an executable that writes down how it was started, and
        // the desktop file the configure step writes.
        QTemporaryDir build;
        const QString started = build.filePath(QStringLiteral("started"));
        const QString desktopTemplate = readAll(sourceRoot() + QStringLiteral("/resources/murvane.desktop.in"));
        QVERIFY(!desktopTemplate.isEmpty());
        QString desktop = desktopTemplate;
        // Filling the redirect scheme lets the test check a second scheme handler besides murvane.
        desktop.replace(QStringLiteral("@MURVANE_GOOGLE_REDIRECT_SCHEME@"), QStringLiteral("com.example.test"));
        // The cmake script returns at once for any call without --build. On a build it writes
        // src/murvane, which saves its arguments to started, and the desktop file. The quoted END
        // keeps the shell from expanding anything in the desktop text.
        QVERIFY(writeScript(tools.path("cmake"),
                            QStringLiteral("case \"$*\" in *--build*) ;; *) exit 0 ;; esac\n"
                                           "mkdir -p '%1/src'\n"
                                           "printf '#!/bin/sh\\necho \"$@\" > \"%2\"\\n' > '%1/src/murvane'\n"
                                           "chmod +x '%1/src/murvane'\n"
                                           "cat > '%1/murvane.desktop' <<'END'\n%3END\n")
                                .arg(build.path(), started, desktop)));
        QProcessEnvironment environment = tools.environment();
        environment.insert(QStringLiteral("MURVANE_BUILD_DIR"), build.path());

        QProcess script;
        QVERIFY(run(script, QStringLiteral("/scripts/run"), {QStringLiteral("--autostart")}, environment));

        const QStringList installs = tools.installs();
        // Exactly one install call, for the run-time packages.
        QCOMPARE(installs.size(), 1);
        // The surrounding spaces match the whole name, not a prefix. " xclip" has no trailing
        // space, so it may be the last word.
        QVERIFY(installs.first().contains(QStringLiteral(" qt6-base-dev ")));
        QVERIFY(installs.first().contains(QStringLiteral(" xclip")));
        // Splitting on spaces compares whole names, so pulseaudio-utils never matches pulseaudio.
        const QStringList asked = installs.first().split(QLatin1Char(' '));
        for (const QString &package : testOnlyPackages)
            QVERIFY2(!asked.contains(package), qPrintable(package + QStringLiteral(" asked for by scripts/run")));
        // scripts/run fetches nothing with apt-get download.
        QVERIFY(!tools.log().contains(QStringLiteral("download")));
        QCOMPARE(readAll(started).trimmed(), QStringLiteral("--autostart"));

        // The build handles both schemes for this user, and stays out of the menus.
        const QString entry = readAll(home.dataHome() + QStringLiteral("/applications/murvane-build.desktop"));
        // %u makes the desktop entry pass the opened URL to the program.
        QVERIFY(entry.contains(QStringLiteral("Exec=%1/src/murvane %u\n").arg(build.path())));
        QVERIFY(entry.contains(QStringLiteral("\nNoDisplay=true\n")));
        QVERIFY(entry.contains(QStringLiteral("x-scheme-handler/com.example.test;")));
        for (const QString &scheme : {QStringLiteral("murvane"), QStringLiteral("com.example.test")}) {
            QProcess query;
            query.setProcessEnvironment(environment);
            query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                     QStringLiteral("x-scheme-handler/") + scheme});
            QVERIFY(query.waitForFinished(10000));
            // For both schemes the user's default handler, read back through the real xdg-mime, is
            // the build's desktop entry.
            QCOMPARE(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QStringLiteral("murvane-build.desktop"));
        }

        // The generic xdg-open of a desktop without its own opener (openbox, i3) starts the build.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(), "xdg-open is not installed");
        QProcessEnvironment generic = environment;
        // Without these variables xdg-open cannot detect a desktop or a browser and falls back to
        // its generic path.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
                                 "MATE_DESKTOP_SESSION_ID", "BROWSER"})
            generic.remove(QString::fromLatin1(name));
        // Keeps the current display, or :0 when none is set.
        generic.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY", QStringLiteral(":0")));
        const QString callback = QStringLiteral("murvane://auth-callback?code=abc");
        QProcess open;
        open.setProcessEnvironment(generic);
        open.setProcessChannelMode(QProcess::MergedChannels);
        open.start(QStringLiteral("xdg-open"), {callback});
        QVERIFY(open.waitForFinished(30000));
        QVERIFY2(open.exitCode() == 0, open.readAll().constData());
        // The program was started with the callback URL as its only argument.
        QCOMPARE(readAll(started).trimmed(), callback);
    }

    void testToolsKeepTheDesktopAsItWas_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("notAsked");

        const QStringList servers{"pulseaudio", "wireplumber"};
        // With no sound server PulseAudio is asked for and WirePlumber is not.
        QTest::newRow("no sound server") << QStringList{} << QStringList{"pulseaudio"} << QStringList{"wireplumber"};
        QTest::newRow("PulseAudio") << QStringList{"pulseaudio"} << QStringList{} << servers;
        QTest::newRow("PipeWire with WirePlumber")
            << QStringList{"pipewire", "pipewire-pulse", "wireplumber"} << QStringList{} << servers;
        QTest::newRow("PipeWire with its older session manager")
            << QStringList{"pipewire", "pipewire-pulse", "pipewire-media-session"} << QStringList{} << servers;
        // PipeWire without a session manager gets WirePlumber, and PulseAudio is never asked for.
        QTest::newRow("PipeWire without a session manager")
            << QStringList{"pipewire", "pipewire-pulse"} << QStringList{"wireplumber"} << QStringList{"pulseaudio"};
    }

    void testToolsKeepTheDesktopAsItWas()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, notAsked);
        TempHome home;
        StandIns tools;
        QVERIFY(tools.write(installed));
        QTemporaryDir unpacked;
        QProcessEnvironment environment = tools.environment();
        // The folder where the script unpacks parcellite instead of installing it.
        environment.insert(QStringLiteral("MURVANE_TEST_TOOLS_DIR"), unpacked.path());

        QProcess script;
        QVERIFY(run(script, QStringLiteral("/scripts/install-deps"), {QStringLiteral("test")}, environment));

        const QStringList installs = tools.installs();
        // Two install calls; the last one holds the test tools.
        QCOMPARE(installs.size(), 2);
        // The test tools come without what they recommend (PulseAudio, for one).
        QVERIFY(installs.last().contains(QStringLiteral(" --no-install-recommends ")));
        QVERIFY(installs.last().contains(QStringLiteral(" xvfb ")));
        // Joining both calls before splitting lets a package in either call count.
        const QStringList requested = installs.join(QLatin1Char(' ')).split(QLatin1Char(' '));
        for (const QString &package : asked)
            QVERIFY2(requested.contains(package), qPrintable(package + QStringLiteral(" not asked for")));
        for (const QString &package : notAsked)
            QVERIFY2(!requested.contains(package), qPrintable(package + QStringLiteral(" asked for")));
        // The clipboard manager, which would start at every login, is unpacked for the tests alone.
        QVERIFY(!requested.contains(QStringLiteral("parcellite")));
        // The download is logged, and dpkg-deb then unpacks the executable into the tools folder.
        QVERIFY(tools.log().contains(QStringLiteral("apt-get download -qq parcellite")));
        QVERIFY(QFileInfo(unpacked.filePath(QStringLiteral("usr/bin/parcellite"))).isExecutable());

        // Run again with everything in place, it asks for nothing.
        QStringList everything = installed;
        for (const QString &line : installs)
            everything += line.split(QLatin1Char(' ')).filter(QRegularExpression(QStringLiteral("^[a-z0-9][a-z0-9.+-]+$")));
        // A new tool folder with an empty log, whose dpkg-query now reports everything from the
        // first run as installed.
        StandIns again;
        QVERIFY(again.write(everything));
        QProcessEnvironment environmentAgain = again.environment();
        environmentAgain.insert(QStringLiteral("MURVANE_TEST_TOOLS_DIR"), unpacked.path());
        QProcess second;
        QVERIFY(run(second, QStringLiteral("/scripts/install-deps"), {QStringLiteral("test")}, environmentAgain));
        // An empty log means no update, install or download call, since parcellite is already
        // unpacked from the first run.
        QCOMPARE(again.log(), QString());
    }

    // Another package tool holds the package database (a new machine's unattended upgrades): the
    // script says what it waits for and waits, instead of failing on the lock; apt-get gets a lock
    // time-out of its own for one that starts right after.
    void aPackageToolAtWorkIsWaitedFor()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty(), "flock is not installed");
        TempHome home;
        StandIns tools;
        QVERIFY(tools.write({}));
        // The same file the tool folder's environment names as the package lock.
        const QString lock = tools.path(QStringLiteral("lock-frontend"));
        // This apt-get tries the lock without waiting and logs whether it was free or held when
        // called.
        QVERIFY(writeScript(tools.path("apt-get"),
                            QStringLiteral("if flock -n '%1' true; then s=free; else s=held; fi\n"
                                           "echo \"apt-get $* ($s)\" >> '%2'\n")
                                .arg(lock, tools.path(QStringLiteral("apt.log")))));
        QProcess holder;
        // The holder keeps the lock for 3 seconds.
        holder.start(QStringLiteral("flock"), {lock, QStringLiteral("sleep"), QStringLiteral("3")});
        QVERIFY(holder.waitForStarted(5000));
        // Held once a try to take it fails.
        QTRY_VERIFY(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")}) == 1);
        QProcessEnvironment environment = tools.environment();
        environment.insert(QStringLiteral("MURVANE_APT_LOCKS"), lock);

        QProcess script;
        QVERIFY(run(script, QStringLiteral("/scripts/install-deps"), {QStringLiteral("run")}, environment));
        const QString said = QString::fromUtf8(script.readAll());
        // The message names the holder's pid and the lock file. Its 1200 s matches the
        // DPkg::Lock::Timeout given to apt-get.
        QVERIFY2(said.contains(QStringLiteral("Waiting up to 1200 s for another package tool to finish: flock (pid %1) holds %2")
                                   .arg(holder.processId())
                                   .arg(lock)),
                 qPrintable(said));
        QVERIFY(holder.waitForFinished(5000));
        const QStringList calls = tools.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(calls.size(), 2); // update, install
        for (const QString &call : calls) {
            // Every call carries the lock time-out and found the lock free, so the script waited
            // for the holder before calling apt-get.
            QVERIFY2(call.startsWith(QStringLiteral("apt-get -o DPkg::Lock::Timeout=1200 ")), qPrintable(call));
            QVERIFY2(call.endsWith(QStringLiteral(" (free)")), qPrintable(call));
        }
    }
};

QTEST_GUILESS_MAIN(SetupScriptsTest)
#include "SetupScriptsTest.moc"
