#include "Platform/Linux/XdgAutostartLoginItem.h"

#include "Support/AppPaths.h"
#include "Support/StoreFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <optional>
#include <utility>

namespace murvane {

namespace {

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

LoginItemStatus XdgAutostartLoginItem::status() const
{
    QFile file(m_filePath);
    if (!file.exists())
        return LoginItemStatus::notRegistered;
    // A file we cannot read is still there for the desktop to find: it counts as enabled.
    if (!file.open(QIODevice::ReadOnly))
        return LoginItemStatus::enabled;
    const QByteArray contents = file.readAll();
    if (desktopEntryValue(contents, QLatin1String("Hidden")) == QLatin1String("true")
        || desktopEntryValue(contents, QLatin1String("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

Status<QString> XdgAutostartLoginItem::registerItem()
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!AppPaths::makeDirectory(folder, 0700))
        return Failure{QStringLiteral("Could not create the autostart folder %1").arg(folder)};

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

    // A failed write (a full disk) leaves the entry that was there as it was.
    const Status<QString> saved = StoreFile::saveAtomically(m_filePath, entry.toUtf8());
    if (!saved)
        return Failure{QStringLiteral("Could not write %1: %2").arg(m_filePath, saved.error())};
    return Success{};
}

Status<QString> XdgAutostartLoginItem::followExecutable()
{
    if (status() != LoginItemStatus::enabled)
        return Success{};
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Success{};
    const std::optional<QStringList> arguments = execArguments(desktopEntryValue(file.readAll(), QLatin1String("Exec")));
    file.close();
    if (!arguments || arguments->size() != 2 || arguments->at(1) != QLatin1String("--autostart"))
        return Success{};
    const QFileInfo program(arguments->at(0));
    const QFileInfo running(m_executablePath);
    if (!program.isAbsolute() || program.fileName() != running.fileName())
        return Success{};
    // A link to this executable starts it as well.
    if (program.filePath() == running.filePath()
        || (program.exists() && program.canonicalFilePath() == running.canonicalFilePath()))
        return Success{};
    return registerItem();
}

Status<QString> XdgAutostartLoginItem::unregisterItem()
{
    QFile file(m_filePath);
    if (!file.exists() || file.remove())
        return Success{};
    return Failure{QStringLiteral("Could not remove %1: %2").arg(m_filePath, file.errorString())};
}

} // namespace murvane
