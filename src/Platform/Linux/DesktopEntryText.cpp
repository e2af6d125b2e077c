#include "Platform/Linux/DesktopEntryText.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace murvane::DesktopEntryText {

namespace {

constexpr QByteArrayView mainGroup = "[Desktop Entry]";

// The key a line sets, and where its value starts; nothing for a group, comment or blank line.
// QByteArray::trimmed takes ASCII blanks alone, as the desktop's reader does.
std::optional<std::pair<QByteArray, QByteArray>> keyAndValue(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return std::nullopt;
    return std::pair{line.left(equals).trimmed(), line.mid(equals + 1).trimmed()};
}

bool isGroupLine(const QByteArray &line)
{
    return line.trimmed().startsWith('[');
}

bool isFieldCodeLetter(QChar c)
{
    return QStringLiteral("fFuUickdDnNvm").contains(c);
}

// A character an unquoted argument may hold as it is.
bool isBare(QChar c)
{
    return c.isLetterOrNumber() || QStringLiteral("-_./=:,+@").contains(c);
}

} // namespace

std::optional<QByteArray> value(const QByteArray &contents, QByteArrayView key)
{
    // The desktop's reader keeps the last setting of a key, the group given twice included.
    std::optional<QByteArray> found;
    bool inMainGroup = false;
    for (const QByteArray &line : contents.split('\n')) {
        if (isGroupLine(line)) {
            inMainGroup = line.trimmed() == mainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        if (const auto pair = keyAndValue(line); pair && pair->first == key)
            found = pair->second;
    }
    return found;
}

bool hasMainGroup(const QByteArray &contents)
{
    for (const QByteArray &line : contents.split('\n')) {
        if (line.trimmed() == mainGroup)
            return true;
    }
    return false;
}

QByteArray withValue(const QByteArray &contents, QByteArrayView key, const std::optional<QByteArray> &value)
{
    QList<QByteArray> lines = contents.split('\n');
    const bool endsWithNewline = contents.endsWith('\n');
    if (endsWithNewline)
        lines.removeLast();
    const QByteArray setting = key.toByteArray() + '=' + value.value_or(QByteArray());
    bool inMainGroup = false;
    bool seenGroup = false;
    bool found = false;
    qsizetype groupEnd = -1; // where a missing key goes: after the group's last line that is not blank
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isGroupLine(lines[i])) {
            inMainGroup = lines[i].trimmed() == mainGroup;
            seenGroup = seenGroup || inMainGroup;
        }
        if (!inMainGroup)
            continue;
        if (const auto pair = keyAndValue(lines[i]); pair && pair->first == key) {
            if (!value || found) {
                lines.removeAt(i--);
                continue;
            }
            lines[i] = setting;
            found = true;
        }
        if (!lines[i].trimmed().isEmpty())
            groupEnd = i + 1;
    }
    if (!found && value) {
        if (!seenGroup)
            return contents;
        lines.insert(groupEnd, setting);
    }
    QByteArray out = lines.join('\n');
    if (endsWithNewline)
        out += '\n';
    return out;
}

QString unescapeString(const QByteArray &value)
{
    const QString text = QString::fromUtf8(value);
    QString unescaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            unescaped += text[i];
            continue;
        }
        switch (text[++i].unicode()) {
        case 's': unescaped += QLatin1Char(' '); break;
        case 'n': unescaped += QLatin1Char('\n'); break;
        case 't': unescaped += QLatin1Char('\t'); break;
        case 'r': unescaped += QLatin1Char('\r'); break;
        default: unescaped += text[i];
        }
    }
    return unescaped;
}

std::optional<QList<ExecArgument>> execArguments(const QByteArray &value)
{
    const QString unescaped = unescapeString(value);
    QList<ExecArgument> arguments;
    std::optional<ExecArgument> current;
    bool quoted = false;
    const auto append = [&current](const QString &text, bool fieldCode) {
        if (!current)
            current = ExecArgument{};
        current->text += text;
        current->fieldCode = current->fieldCode || fieldCode;
    };
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (c == QLatin1Char('%')) {
            if (i + 1 == unescaped.size())
                return std::nullopt;
            const QChar next = unescaped[++i];
            if (next == QLatin1Char('%'))
                append(QStringLiteral("%"), false);
            else if (!quoted && isFieldCodeLetter(next))
                append(QLatin1Char('%') + next, true);
            else
                return std::nullopt;
        } else if (quoted && c == QLatin1Char('\\')) {
            if (++i == unescaped.size())
                return std::nullopt;
            append(unescaped[i], false);
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            append(QString(), false);
        } else if (!quoted && c == QLatin1Char(' ')) {
            if (current)
                arguments.append(*std::exchange(current, std::nullopt));
        } else {
            append(c, false);
        }
    }
    if (quoted)
        return std::nullopt;
    if (current)
        arguments.append(*current);
    return arguments;
}

QString escapeString(const QString &value)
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
    // A leading space would be trimmed away by the reader.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString execQuote(const QString &argument)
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
    return escapeString(quoted);
}

QString execValue(const QList<ExecArgument> &arguments, std::optional<qsizetype> quotedIndex)
{
    QStringList parts;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const ExecArgument &argument = arguments[i];
        const bool bare = argument.fieldCode
            || (i != quotedIndex && !argument.text.isEmpty()
                && std::all_of(argument.text.cbegin(), argument.text.cend(), isBare));
        parts.append(bare ? argument.text : execQuote(argument.text));
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<qsizetype> programIndex(const QList<ExecArgument> &arguments)
{
    if (arguments.isEmpty() || arguments.first().fieldCode)
        return std::nullopt;
    if (QFileInfo(arguments.first().text).fileName() != QLatin1String("env"))
        return 0;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const ExecArgument &argument = arguments[i];
        if (argument.fieldCode)
            return std::nullopt;
        const QString &text = argument.text;
        if (text == QLatin1String("--"))
            return i + 1 < arguments.size() ? std::optional(i + 1) : std::nullopt;
        // env's own options; -u and -C take the next argument, -S splits a string of its own.
        if (text == QLatin1String("-u") || text == QLatin1String("-C") || text == QLatin1String("--unset")
            || text == QLatin1String("--chdir")) {
            ++i;
            continue;
        }
        if (text.startsWith(QLatin1String("-S")) || text.startsWith(QLatin1String("--split-string")))
            return std::nullopt;
        if (text.startsWith(QLatin1Char('-')) || (text.contains(QLatin1Char('=')) && !text.startsWith(QLatin1Char('/'))))
            continue;
        return i;
    }
    return std::nullopt;
}

} // namespace murvane::DesktopEntryText
