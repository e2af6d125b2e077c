#include "App/AppInfo.h"
#include "App/AppRoot.h"
#include "App/LinuxPlatformBackends.h"
#include "Support/BuildConfig.h"

#include <QApplication>
#include <QIcon>
#include <QtQml/qqmlextensionplugin.h>

// The views' QML module is linked statically.
Q_IMPORT_QML_PLUGIN(MurvanePlugin)

using namespace murvane;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
    return app.exec();
}
