#include "Platform/Linux/XdgAutostartLoginItem.h"

#include "Support/AppPaths.h"
#include "Support/StoreFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>
#include <utility>

namespace murvane {

namespace {

// An autostart entry is a few lines: anything larger is not one to read.
constexpr qint64 maxEntryBytes = 64 * 1024;

// The desktop-file string escapes. A leading space would need \s, but a quoted value never has one.
QString escapeStringValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// The value of `key` in the [Desktop Entry] group, or a null string.
QString desktopEntryValue(const QByteArray &contents, QLatin1String key)
{
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && QStringView(line).left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

// An Exec value as a launcher splits it: string escapes, "%%", then the quoting rule. Nothing for a
// value that uses a field code or breaks the rules.
std::optional<QStringList> execArguments(const QString &value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's': unescaped += QLatin1Char(' '); break;
        case 'n': unescaped += QLatin1Char('\n'); break;
        case 't': unescaped += QLatin1Char('\t'); break;
        case 'r': unescaped += QLatin1Char('\r'); break;
        default: unescaped += value[i];
        }
    }
    QStringList arguments;
    std::optional<QString> current;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        QChar c = unescaped[i];
        if (c == QLatin1Char('%')) {
            if (i + 1 == unescaped.size() || unescaped[i + 1] != QLatin1Char('%'))
                return std::nullopt;
            ++i;
        } else if (quoted && c == QLatin1Char('\\')) {
            if (++i == unescaped.size())
                return std::nullopt;
            c = unescaped[i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            current = current.value_or(QString());
            continue;
        } else if (!quoted && c == QLatin1Char(' ')) {
            if (current)
                arguments.append(*std::exchange(current, std::nullopt));
            continue;
        }
        current = current.value_or(QString()) + c;
    }
    if (quoted)
        return std::nullopt;
    if (current)
        arguments.append(*current);
    return arguments;
}

// Whether a [Desktop Entry] line sets `key` (its own key, not a translation of it: "Name[de]").
bool setsKey(const QByteArray &line, QLatin1String key)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0 && line.left(equals).trimmed() == QByteArray(key.data(), key.size());
}

// The entry with `key` in its [Desktop Entry] group set to `value`, added at the group's end when
// missing, or removed when `value` is null. Every other line stays as it was, byte for byte.
QByteArray withValue(const QByteArray &contents, QLatin1String key, const QString &value)
{
    QList<QByteArray> lines = contents.split('\n');
    const bool endsWithNewline = contents.endsWith('\n');
    if (endsWithNewline)
        lines.removeLast();
    const QByteArray setting = QByteArray(key.data(), key.size()) + '=' + value.toUtf8();
    bool inMainGroup = false;
    bool found = false;
    qsizetype groupEnd = -1; // where a missing key goes: after the group's last line that is not blank
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        if (!inMainGroup)
            continue;
        if (!line.startsWith('#') && setsKey(line, key)) {
            // A repeat goes: some desktops would read it in place of the first.
            if (value.isNull() || found) {
                lines.removeAt(i--);
                continue;
            }
            lines[i] = setting;
            found = true;
        }
        if (!line.isEmpty())
            groupEnd = i + 1;
    }
    if (!found && !value.isNull()) {
        if (groupEnd < 0)
            return contents; // no group to hold it
        lines.insert(groupEnd, setting);
    }
    QByteArray out = lines.join('\n');
    if (endsWithNewline)
        out += '\n';
    return out;
}

} // namespace

QString desktopExecQuote(const QString &argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeStringValue(quoted);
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
        // A file we cannot read is still there for the desktop to find: it counts as enabled.
        return entry.inTheWay && hasItem() ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
    }
    if (desktopEntryValue(*entry.bytes, QLatin1String("Hidden")) == QLatin1String("true")
        || desktopEntryValue(*entry.bytes, QLatin1String("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

Status<QString> XdgAutostartLoginItem::registerItem()
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!AppPaths::makeDirectory(folder, 0700))
        return Failure{QStringLiteral("Could not create the autostart folder %1").arg(folder)};

    // An entry switched off in the desktop is switched on again with the user's own lines kept.
    const StoreFile::BoundedRead found = readEntry();
    if (found.bytes && !desktopEntryValue(*found.bytes, QLatin1String("Exec")).isEmpty()) {
        const QByteArray shown = withValue(*found.bytes, QLatin1String("Hidden"), QString());
        return save(withValue(shown, QLatin1String("X-GNOME-Autostart-enabled"), QStringLiteral("true")));
    }

    const QString entry = QLatin1String("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Murvane\n"
                                        "Comment=Start Murvane when you log in\n"
                                        "Exec=")
        + desktopExecQuote(m_executablePath)
        + QLatin1String(" --autostart\n"
                        "Icon=murvane\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
    return save(entry.toUtf8());
}

Status<QString> XdgAutostartLoginItem::save(const QByteArray &entry)
{
    // A failed write (a full disk) leaves the entry that was there as it was; a link in its place
    // (into the user's own files) is replaced, never written through.
    const Status<QString> saved = StoreFile::saveReplacingLink(m_filePath, entry);
    if (!saved)
        return Failure{QStringLiteral("Could not write %1: %2").arg(m_filePath, saved.error())};
    return Success{};
}

Status<QString> XdgAutostartLoginItem::followExecutable()
{
    const StoreFile::BoundedRead found = readEntry();
    if (!found.bytes || status() != LoginItemStatus::enabled)
        return Success{};
    const std::optional<QStringList> arguments = execArguments(desktopEntryValue(*found.bytes, QLatin1String("Exec")));
    if (!arguments || arguments->size() != 2 || arguments->at(1) != QLatin1String("--autostart"))
        return Success{};
    const QFileInfo program(arguments->at(0));
    const QFileInfo running(m_executablePath);
    if (!program.isAbsolute() || program.fileName() != running.fileName())
        return Success{};
    // Only an entry whose program is gone follows: one that still starts something (an installed
    // copy while a build runs once, a link, the user's own wrapper) is left as it is.
    if (program.filePath() == running.filePath() || program.exists())
        return Success{};
    return save(withValue(*found.bytes, QLatin1String("Exec"),
                          desktopExecQuote(m_executablePath) + QLatin1String(" --autostart")));
}

Status<QString> XdgAutostartLoginItem::unregisterItem()
{
    QFile file(m_filePath);
    if (!file.exists() || file.remove())
        return Success{};
    return Failure{QStringLiteral("Could not remove %1: %2").arg(m_filePath, file.errorString())};
}

} // namespace murvane
