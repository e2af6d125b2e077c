#include "App/AppInfo.h"
#include "Support/AppPaths.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(murvane::AppInfo::name);
    QApplication::setDesktopFileName(murvane::AppInfo::desktopId);
    QApplication::setQuitOnLastWindowClosed(false);
    murvane::AppPaths::ensureSupportDirectory();
    return app.exec();
}
