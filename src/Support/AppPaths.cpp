/*
 * Builds the application's file paths from the XDG base directories and creates its private
 * support folder. Config paths come from Qt's generic config location, while the log path uses a
 * state home worked out here. makeDirectory creates missing parents through Qt and then the last
 * folder through mkdir, so that folder gets the requested mode.
 */
#include "Support/AppPaths.h"

#include "Support/BuildConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace murvane::AppPaths {

namespace {

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// Qt 6.4 has no state location yet; the XDG rule is: an absolute $XDG_STATE_HOME, else ~/.local/state.
QString stateHome()
{
    const QString fromEnv = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative $XDG_STATE_HOME is ignored; cleanPath drops a trailing slash, so "/tmp/state/"
    // becomes "/tmp/state" and the joined path has no double slash.
    if (!fromEnv.isEmpty() && QDir::isAbsolutePath(fromEnv))
        return QDir::cleanPath(fromEnv);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

} // namespace

QString supportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Murvane");
}

QString readmeReference()
{
    // Worked out once, on the first call; a README installed or removed later is not seen.
    static const QString reference = [] {
        // Resolving /proc/self/exe follows symlinks, so /usr/bin/murvane yields
        // /usr/bin/../share/doc/murvane/README.md.
        const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const QString installed = QFileInfo(executable).absolutePath() + QStringLiteral("/../share/doc/murvane/README.md");
        for (const QString &path : {installed, QString::fromUtf8(BuildConfig::sourceReadme)}) {
            if (QFileInfo(path).isFile())
                return QStringLiteral("the README (%1)").arg(QDir::cleanPath(path));
        }
        return QStringLiteral("the README");
    }();
    return reference;
}

bool makeDirectory(const QString &path, unsigned mode)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // The comparison skips the filesystem root, whose parent is itself; parents get mkpath's
    // default modes.
    if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), mode) == 0)
        return true;
    // Another process may create the folder between the isDir check and mkdir; EEXIST counts as
    // success only when what exists is a directory.
    return errno == EEXIST && QFileInfo(path).isDir();
}

bool ensureSupportDirectory()
{
    const QString path = supportDirectory();
    if (!makeDirectory(path, 0700))
        return false;
    // One left by an older version or made by hand may be open to others: it holds transcripts.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // 077 selects the group and other bits, and masking with 0700 keeps only the owner's, so 0755
    // becomes 0700; a failed stat or chmod is ignored and true is still returned.
    if (::stat(native.constData(), &info) == 0 && (info.st_mode & 077) != 0)
        ::chmod(native.constData(), info.st_mode & 0700);
    return true;
}

QString settingsFilePath()
{
    return configHome() + QStringLiteral("/Murvane/settings.json");
}

QString logFilePath()
{
    return stateHome() + QStringLiteral("/Murvane/Murvane.log");
}

QString autostartFilePath()
{
    return configHome() + QStringLiteral("/autostart/murvane.desktop");
}

} // namespace murvane::AppPaths
