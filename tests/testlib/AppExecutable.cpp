/*
 * Reads the executable path from MURVANE_EXECUTABLE and the whole app log file, giving empty
 * strings when either is missing.
 */
#include "testlib/AppExecutable.h"

#include "Support/AppPaths.h"

#include <QFile>

namespace murvane::test {

QString executable()
{
    return qEnvironmentVariable("MURVANE_EXECUTABLE");
}

QString appLog()
{
    QFile file(AppPaths::logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace murvane::test
