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

} // namespace

int main(int argc, char *argv[])
{
    // A GTK platform theme (chosen on GTK desktops) starts GTK's own accessibility bridge in here:
    // it shares libatspi's bus with the focused-text reader and hands it to the main thread's loop.
    // Our windows are exposed by Qt's bridge, which does not read this variable; programs started
    // later must not inherit it, so it is only held while the theme loads.
    // The main thread must not run GLib's default context either: libatspi hands every direct
    // connection to an application to that context until the reader thread takes it over, and
    // the main thread dispatching it meanwhile races the reader (a crash). Qt's own loop does
    // the main thread's work; nothing of ours needs GLib's there.
    const ScopedEnvironment noBridge("NO_AT_BRIDGE", "1");
    const ScopedEnvironment noGlibLoop("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    noBridge.restore();
    noGlibLoop.restore();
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
    TrayShell *tray = root.shell();
    if (tray)
        QObject::connect(tray, &TrayShell::openMainRequested, &mainWindow,
                         [&mainWindow](std::optional<SidebarSection> section) { mainWindow.openMainWindow(section); });
    // Without a tray the window is the only way in.
    if (!tray || !tray->isShown())
        mainWindow.openMainWindow();
    return app.exec();
}
