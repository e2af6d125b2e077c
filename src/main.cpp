#include "App/AppInfo.h"
#include "App/AppRoot.h"
#include "App/LinuxPlatformBackends.h"
#include "App/TrayShell.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "Support/BuildConfig.h"

#include <QApplication>
#include <QIcon>
#include <QtQml/qqmlextensionplugin.h>

// The views' QML module is linked statically.
Q_IMPORT_QML_PLUGIN(MurvanePlugin)

using namespace murvane;

int main(int argc, char *argv[])
{
    // A GTK platform theme (chosen on GTK desktops) starts GTK's own accessibility bridge in here:
    // it shares libatspi's bus with the focused-text reader and hands it to the main thread's loop.
    // Our windows are exposed by Qt's bridge, which does not read this variable; programs started
    // later must not inherit it, so it is only held while the theme loads.
    const bool bridgeVariableWasSet = qEnvironmentVariableIsSet("NO_AT_BRIDGE");
    const QByteArray bridgeSetting = qgetenv("NO_AT_BRIDGE");
    qputenv("NO_AT_BRIDGE", "1");
    QApplication app(argc, argv);
    if (bridgeVariableWasSet)
        qputenv("NO_AT_BRIDGE", bridgeSetting);
    else
        qunsetenv("NO_AT_BRIDGE");
    QApplication::setApplicationName(AppInfo::name);
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::appVersion));
    QApplication::setDesktopFileName(AppInfo::desktopId);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/murvane/icons/murvane.svg")));
    // The app lives in the tray; closing a window never quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppRoot::Options options;
    options.autostart = QCoreApplication::arguments().contains(QStringLiteral("--autostart"));
    options.updateFeedUrl = QString::fromUtf8(BuildConfig::updateFeedUrl);

    AppRoot root(linuxPlatformBackends(QCoreApplication::applicationFilePath()), options);
    root.start();

    // The window's section outlives the window; the tray's open and settings items open it.
    MainWindowRouter router;
    MainWindowController mainWindow(root.appState(), root.permissions(), router, &root.systemAppearance());
    auto *tray = root.findChild<TrayShell *>();
    if (tray)
        QObject::connect(tray, &TrayShell::openMainRequested, &mainWindow,
                         [&mainWindow](std::optional<SidebarSection> section) { mainWindow.openMainWindow(section); });
    // Without a tray the window is the only way in.
    if (!tray || !tray->isShown())
        mainWindow.openMainWindow();
    return app.exec();
}
