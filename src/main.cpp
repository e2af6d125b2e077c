#include "App/AppInfo.h"
#include "App/UpdatePrompt.h"
#include "Platform/Linux/EuStackSampler.h"
#include "Platform/Linux/JournalLogSink.h"
#include "Platform/Whisper/WhisperCppEngineBackend.h"
#include "Support/AppPaths.h"
#include "Support/BuildConfig.h"
#include "Support/Log.h"
#include "Support/MainActorStallProbe.h"
#include "Providers/Whisper/EngineCache.h"
#include "Update/CheckForUpdatesViewModel.h"
#include "Update/Updater.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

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

    Log::setSystemSink(std::make_shared<JournalLogSink>());
    MainActorStallProbe::setSampler(std::make_shared<EuStackSampler>());
    EngineCache::shared()->setBackend(std::make_shared<WhisperCppEngineBackend>());

    const bool autostart = QCoreApplication::arguments().contains(QStringLiteral("--autostart"));
    const bool haveSupportFolder = AppPaths::ensureSupportDirectory();
    Log::coordinator().notice(QStringLiteral("Murvane %1 started (pid %2, autostart=%3)")
                                  .arg(AppInfo::versionString())
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(autostart ? QStringLiteral("true") : QStringLiteral("false")));
    if (!haveSupportFolder)
        Log::coordinator().error(QStringLiteral("could not create the data folder ") + AppPaths::supportDirectory());

    Updater updater(QString::fromUtf8(BuildConfig::updateFeedURL), QString::fromUtf8(BuildConfig::appVersion));
    UpdatePrompt updatePrompt(updater);
    CheckForUpdatesViewModel updateModel(updater);
    updater.start();

    QMenu menu;
    QAction *checkForUpdates = menu.addAction(QStringLiteral("Check for Updates…"));
    checkForUpdates->setEnabled(updateModel.canCheckForUpdates());
    QObject::connect(&updateModel, &CheckForUpdatesViewModel::canCheckForUpdatesChanged, checkForUpdates,
                     [checkForUpdates, &updateModel] { checkForUpdates->setEnabled(updateModel.canCheckForUpdates()); });
    QObject::connect(checkForUpdates, &QAction::triggered, &updateModel, &CheckForUpdatesViewModel::checkForUpdates);
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Quit Murvane")), &QAction::triggered, &app, &QApplication::quit);

    QSystemTrayIcon tray(QApplication::windowIcon());
    tray.setToolTip(AppInfo::name);
    tray.setContextMenu(&menu);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.show();
    else
        Log::coordinator().notice(QStringLiteral("no system tray on this desktop"));

    return app.exec();
}
