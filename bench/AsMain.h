#pragma once
// The app built in a benchmark's own process as main() builds it: the environment main() sets
// before the application object and the names it gives it after, the delegate's environment (its
// quit heard by the benchmark; no relaunch, which would start the benchmark again), the app's own
// quit at the end, and a failure that shows the end of the app's log.

#include "Application/AppDelegate.h"
#include "Application/MurvaneApp.h"
#include "Support/AppInfo.h"
#include "Support/AppPaths.h"
#include "Support/BuildConfig.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <memory>

namespace murvane::bench {

// Before the application object: Qt's accessibility bridge joins the bus at once, a dropped bus is
// logged rather than fatal, GTK's bridge stays out while Qt loads, and the main thread runs Qt's
// own loop, not GLib's: whatever is queued on GLib's default context stays there.
inline void environmentAsMain()
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    if (!qEnvironmentVariableIsSet("DBUS_FATAL_WARNINGS"))
        qputenv("DBUS_FATAL_WARNINGS", "0");
    qputenv("NO_AT_BRIDGE", "1");
    qputenv("QT_NO_GLIB", "1");
}

// Once the application object is made.
inline void nameAsMain()
{
    qunsetenv("NO_AT_BRIDGE");
    QApplication::setApplicationName(AppInfo::name);
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::appVersion));
    QApplication::setDesktopFileName(AppInfo::desktopId);
    QApplication::setQuitOnLastWindowClosed(false);
}

// `quitOver` turns true when the app's quit has ended.
inline AppDelegate::Environment delegateEnvironment(bool &quitOver)
{
    AppDelegate::Environment environment = AppDelegate::Environment::system(QCoreApplication::applicationFilePath());
    environment.quit = [&quitOver] { quitOver = true; };
    environment.startRelaunch = [](const QString &) -> std::optional<QString> {
        return QStringLiteral("a benchmark does not start itself again");
    };
    return environment;
}

// Ends the app its own way before the process ends, the event loop still turning.
inline void quitAsUser(std::unique_ptr<MurvaneApp> &murvane, const bool &quitOver)
{
    murvane->quit();
    if (!QTest::qWaitFor([&] { return quitOver; }, 30000))
        std::fprintf(stderr, "the app's quit did not end\n");
    murvane.reset();
}

inline int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    QFile log(AppPaths::logFilePath());
    if (log.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "app log (end):\n%s\n", log.readAll().right(4000).constData());
    return 1;
}

} // namespace murvane::bench
