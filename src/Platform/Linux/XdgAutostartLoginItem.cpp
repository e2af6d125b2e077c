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

// GNOME's own switch, off unless it reads as true where it is set (as GNOME's session reads it).
bool gnomeSwitchedOff(const QByteArray &entry)
{
    return value(entry, "X-GNOME-Autostart-enabled") && booleanValue(entry, "X-GNOME-Autostart-enabled") != true;
}

// Switched off as the desktops do: the autostart standard's Hidden, or GNOME's own key.
bool switchedOff(const QByteArray &entry)
{
    return booleanValue(entry, "Hidden") == true || gnomeSwitchedOff(entry);
}

bool shownHere(const QByteArray &entry)
{
    return isShownIn(entry, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

// Whether the session would start anything: an entry it reads, of the type that starts a
// program, with an Exec a launcher takes whose program is there, and no TryExec naming one that is
// not. A program that cannot be told (env -S) is given the benefit.
bool startsSomething(const QByteArray &entry)
{
    if (!isDesktopEntry(entry) || stringValue(entry, "Type") != QLatin1String("Application"))
        return false;
    if (const std::optional<QString> tryExec = stringValue(entry, "TryExec"); tryExec && !tryExec->isEmpty()
        && !programFound(*tryExec))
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
    // A file the desktop refuses as a whole starts nothing, whatever it says.
    if (!isDesktopEntry(*entry.bytes))
        return LoginItemStatus::notFound;
    if (switchedOff(*entry.bytes))
        return LoginItemStatus::notRegistered;
    return startsSomething(*entry.bytes) && shownHere(*entry.bytes) ? LoginItemStatus::enabled
                                                                    : LoginItemStatus::notFound;
}

QByteArray XdgAutostartLoginItem::pointedHere(const QByteArray &entry,
                                              const std::function<bool(const QString &)> &replace) const
{
    QByteArray out = entry;
    if (const std::optional<QByteArray> exec = value(out, "Exec")) {
        std::optional<QList<ExecArgument>> arguments = execArguments(*exec);
        const std::optional<qsizetype> program = arguments ? programIndex(*arguments) : std::nullopt;
        // Only the program's own word changes: the user's arguments stay as they wrote them.
        if (program && replace((*arguments)[*program].text)) {
            if (const std::optional<QByteArray> changed = withExecArgument(*exec, *program, m_executablePath))
                out = withValue(out, "Exec", *changed);
        }
    }
    if (const std::optional<QString> tryExec = stringValue(out, "TryExec"); tryExec && replace(*tryExec))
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
    // One the desktop refuses as a whole (or whose first group is another) starts nothing and is
    // written anew.
    if (found.bytes && isDesktopEntry(*found.bytes)) {
        QByteArray on = withValue(*found.bytes, "Hidden", std::nullopt);
        if (gnomeSwitchedOff(on))
            on = withValue(on, "X-GNOME-Autostart-enabled", QByteArray("true"));
        if (stringValue(on, "Type") != QLatin1String("Application"))
            on = withValue(on, "Type", QByteArray("Application"));
        // Asked for here: shown in every desktop.
        if (!shownHere(on))
            on = withValue(withValue(on, "OnlyShowIn", std::nullopt), "NotShowIn", std::nullopt);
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
