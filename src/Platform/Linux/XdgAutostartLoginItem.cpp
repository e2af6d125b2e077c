#include "Platform/Linux/XdgAutostartLoginItem.h"

#include "Platform/Linux/DesktopEntryText.h"
#include "Support/AppPaths.h"
#include "Support/StoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <functional>
#include <utility>

namespace murvane {

namespace {

using namespace DesktopEntryText;

// An autostart entry is a few lines: anything larger is not one to read.
constexpr qint64 maxEntryBytes = 64 * 1024;

// Where the session finds a program: a path (a relative one from the home folder, where autostart
// programs start), or a name on PATH or in the folders a session's PATH holds.
bool programFound(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(QDir::home().filePath(program));
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty()
        || !QStandardPaths::findExecutable(program, {QDir::homePath() + QStringLiteral("/.local/bin"),
                                                     QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
                                                     QStringLiteral("/bin")})
                .isEmpty();
}

// A boolean as the desktop reads it: "true" or "1", "false" or "0"; anything else is not one.
std::optional<bool> booleanValue(const QByteArray &entry, QByteArrayView key)
{
    const std::optional<QByteArray> text = value(entry, key);
    if (text == QByteArray("true") || text == QByteArray("1"))
        return true;
    if (text == QByteArray("false") || text == QByteArray("0"))
        return false;
    return std::nullopt;
}

// Switched off as the desktops do: the autostart standard's Hidden, or GNOME's own key.
bool switchedOff(const QByteArray &entry)
{
    return booleanValue(entry, "Hidden") == true || booleanValue(entry, "X-GNOME-Autostart-enabled") == false;
}

// Whether the session would start anything: an Exec a launcher takes whose program is there, and
// no TryExec naming one that is not. A program that cannot be told (env -S) is given the benefit.
bool startsSomething(const QByteArray &entry)
{
    if (const std::optional<QByteArray> tryExec = value(entry, "TryExec");
        tryExec && !tryExec->isEmpty() && !programFound(unescapeString(*tryExec)))
        return false;
    const std::optional<QByteArray> exec = value(entry, "Exec");
    const std::optional<QList<ExecArgument>> arguments = exec ? execArguments(*exec) : std::nullopt;
    if (!arguments || arguments->isEmpty())
        return false;
    const std::optional<qsizetype> program = programIndex(*arguments);
    return !program || programFound(arguments->at(*program).text);
}

} // namespace

QString desktopExecQuote(const QString &argument)
{
    return execQuote(argument);
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartFilePath, QString executablePath)
    : m_filePath(std::move(autostartFilePath))
    , m_executablePath(std::move(executablePath))
{
}

StoreFile::BoundedRead XdgAutostartLoginItem::readEntry() const
{
    return StoreFile::readBounded(m_filePath, maxEntryBytes);
}

bool XdgAutostartLoginItem::hasItem() const
{
    return QFileInfo(m_filePath).exists() || QFileInfo(m_filePath).isSymLink();
}

LoginItemStatus XdgAutostartLoginItem::status() const
{
    const StoreFile::BoundedRead entry = readEntry();
    if (!entry.bytes) {
        if (!hasItem())
            return LoginItemStatus::notRegistered;
        // A file too large or not readable for us may still be read by the desktop; a folder, a
        // FIFO, a device or a link to nothing starts nothing.
        return QFileInfo(m_filePath).isFile() ? LoginItemStatus::enabled : LoginItemStatus::notFound;
    }
    if (switchedOff(*entry.bytes))
        return LoginItemStatus::notRegistered;
    return startsSomething(*entry.bytes) ? LoginItemStatus::enabled : LoginItemStatus::notFound;
}

QByteArray XdgAutostartLoginItem::pointedHere(const QByteArray &entry,
                                              const std::function<bool(const QString &)> &replace) const
{
    QByteArray out = entry;
    if (const std::optional<QByteArray> exec = value(out, "Exec")) {
        std::optional<QList<ExecArgument>> arguments = execArguments(*exec);
        const std::optional<qsizetype> program = arguments ? programIndex(*arguments) : std::nullopt;
        if (program && replace((*arguments)[*program].text)) {
            (*arguments)[*program].text = m_executablePath;
            out = withValue(out, "Exec", execValue(*arguments, program).toUtf8());
        }
    }
    if (const std::optional<QByteArray> tryExec = value(out, "TryExec"); tryExec && replace(unescapeString(*tryExec)))
        out = withValue(out, "TryExec", escapeString(m_executablePath).toUtf8());
    return out;
}

Status<QString> XdgAutostartLoginItem::registerItem()
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!AppPaths::makeDirectory(folder, 0700))
        return Failure{QStringLiteral("Could not create the autostart folder %1").arg(folder)};

    const QByteArray plainExec = (desktopExecQuote(m_executablePath) + QLatin1String(" --autostart")).toUtf8();
    const StoreFile::BoundedRead found = readEntry();
    // An entry of the user's is switched on again with their lines kept; where it would start
    // nothing, it starts this program.
    if (found.bytes && hasMainGroup(*found.bytes)) {
        QByteArray on = withValue(*found.bytes, "Hidden", std::nullopt);
        if (booleanValue(on, "X-GNOME-Autostart-enabled") == false)
            on = withValue(on, "X-GNOME-Autostart-enabled", QByteArray("true"));
        if (!startsSomething(on)) {
            on = pointedHere(on, [](const QString &program) { return !programFound(program); });
            if (!startsSomething(on))
                on = withValue(on, "Exec", plainExec);
        }
        return save(on);
    }
    // Something else in its place that is not a file we read (a folder, a FIFO, a large file) is
    // not replaced; a link is (never written through), and so is a file that holds no entry.
    if (!found.bytes && found.inTheWay && !QFileInfo(m_filePath).isSymLink())
        return Failure{QStringLiteral("%1 is in the way: %2").arg(m_filePath, found.problem)};

    const QByteArray entry = QByteArray("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Murvane\n"
                                        "Comment=Start Murvane when you log in\n"
                                        "Exec=")
        + plainExec
        + "\n"
          "Icon=murvane\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
    return save(entry);
}

Status<QString> XdgAutostartLoginItem::save(const QByteArray &entry)
{
    // A rewritten entry keeps its mode; a new one is the user's alone. A failed write (a full
    // disk) leaves the entry that was there as it was; a link in its place (into the user's own
    // files) is replaced, never written through.
    struct stat info {};
    const mode_t mode = ::stat(QFile::encodeName(m_filePath).constData(), &info) == 0 && S_ISREG(info.st_mode)
        ? mode_t(info.st_mode & 07777)
        : mode_t(0600);
    const Status<QString> saved = StoreFile::saveReplacingLink(m_filePath, entry, mode);
    if (!saved)
        return Failure{QStringLiteral("Could not write %1: %2").arg(m_filePath, saved.error())};
    return Success{};
}

Status<QString> XdgAutostartLoginItem::followExecutable()
{
    const StoreFile::BoundedRead found = readEntry();
    if (!found.bytes || switchedOff(*found.bytes))
        return Success{};
    // Only a program named as this one that is gone follows: one that still starts something (an
    // installed copy while a build runs once, a link, the user's own wrapper) is left as it is.
    const QFileInfo running(m_executablePath);
    const QByteArray followed = pointedHere(*found.bytes, [&running](const QString &program) {
        const QFileInfo file(program);
        return file.isAbsolute() && file.fileName() == running.fileName() && file.filePath() != running.filePath()
            && !file.exists();
    });
    if (followed == *found.bytes)
        return Success{};
    return save(followed);
}

Status<QString> XdgAutostartLoginItem::unregisterItem()
{
    if (!hasItem())
        return Success{};
    // Switched off the way the desktops do, every line of the user's kept, so that switching it
    // on again gives back the entry as it was.
    const StoreFile::BoundedRead found = readEntry();
    if (found.bytes && hasMainGroup(*found.bytes))
        return save(withValue(*found.bytes, "Hidden", QByteArray("true")));
    return Failure{QStringLiteral("%1 could not be switched off: %2")
                       .arg(m_filePath, found.problem.isEmpty() ? QStringLiteral("it holds no desktop entry")
                                                                : found.problem)};
}

} // namespace murvane
