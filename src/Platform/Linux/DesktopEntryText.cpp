/*
 * Reads and edits desktop entry text without keeping any parsed state. Each public function splits
 * the bytes with lines(), classifies every line with readLine() as comment, group, pair or
 * invalid, and scans from the top, tracking only whether it is inside [Desktop Entry]. value()
 * finds a raw value, which the typed readers then decode as UTF-8 and unescape. An Exec value runs
 * through unescaped(), tokens(), unquoted() and expanded() in that order. withExecArgument() uses
 * the position map from unescaped() to splice one quoted argument back into the written bytes, and
 * withValue() edits a list of lines and rejoins it.
 */
#include "Platform/Linux/DesktopEntryText.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <utility>

namespace murvane::DesktopEntryText {

namespace {

// The six blanks of the C locale; a no-break space or any other non-ASCII blank is not one, so it
// stays part of a key or value.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One line as the desktop's reader takes it.
struct Line {
    // The default is comment, so a value-initialized Line ({}) is what readLine returns for blank
    // and '#' lines.
    enum class Kind { comment, group, pair, invalid } kind = Kind::comment;
    QByteArray name;  // a group's name or a pair's key
    QByteArray value; // a pair's value, as written
};

// Non-empty, with no bracket and no control byte (below 0x20, or 0x7f); bytes from 0x80 up pass,
// so a UTF-8 name is accepted.
bool isGroupName(QByteArrayView name)
{
    return !name.isEmpty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '[' || c == ']' || (uchar(c) < 0x20 || c == 0x7f);
    });
}

// A key: no '=', '[' or ']' but for one "[locale]" suffix, and no blank at either end of its name.
bool isKeyName(QByteArrayView key)
{
    qsizetype end = 0;
    while (end < key.size() && key[end] != '=' && key[end] != '[' && key[end] != ']')
        ++end;
    // Only a space counts as a blank here: "Name [de]" is refused because its plain name ends at
    // the space before '['.
    if (end == 0 || key[0] == ' ' || key[end - 1] == ' ')
        return false;
    if (end < key.size() && key[end] == '[') {
        // A locale's letters and digits (any beyond ASCII), '-', '_', '.' and '@'.
        for (++end; end < key.size() && key[end] != ']'; ++end) {
            const char c = key[end];
            if (uchar(c) < 0x80 && !std::isalnum(uchar(c)) && c != '-' && c != '_' && c != '.' && c != '@')
                return false;
        }
        // A '[' with no closing ']' is refused.
        if (end == key.size())
            return false;
        ++end;
    }
    // Nothing may follow the suffix, and a ']' with no '[' stops `end` short, so "Name[de]x" and
    // "Na]me" are both refused.
    return end == key.size();
}

Line readLine(QByteArrayView line)
{
    // A CRLF line loses its '\r' before anything else is read.
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype start = 0;
    while (start < line.size() && isAsciiSpace(line[start]))
        ++start;
    line = line.sliced(start);
    // Blank lines, and lines whose first character after the leading blanks is '#', are comments.
    if (line.isEmpty() || line.startsWith('#'))
        return {};
    // A line is a group only when its first ']' is followed by nothing but spaces and tabs;
    // otherwise it falls through to the pair reading, where its leading '[' gives an empty plain
    // name and makes it invalid.
    if (line.startsWith('[')) {
        const qsizetype close = line.indexOf(']');
        qsizetype after = close + 1;
        while (close > 0 && after < line.size() && (line[after] == ' ' || line[after] == '\t'))
            ++after;
        // close > 0 also rules out a missing ']' (-1); "[]" reaches isGroupName with an empty name
        // and is invalid.
        if (close > 0 && after == line.size()) {
            const QByteArrayView name = line.sliced(1, close - 1);
            return isGroupName(name) ? Line{Line::Kind::group, name.toByteArray(), {}} : Line{Line::Kind::invalid, {}, {}};
        }
    }
    const qsizetype equals = line.indexOf('=');
    // No '=', or '=' as the first character (an empty key), makes the line invalid.
    if (equals <= 0)
        return {Line::Kind::invalid, {}, {}};
    qsizetype keyEnd = equals;
    // Blanks before and after '=' are dropped: "Name = Foo" gives key "Name" and value "Foo";
    // blanks at the end of the value are kept.
    while (keyEnd > 0 && isAsciiSpace(line[keyEnd - 1]))
        --keyEnd;
    const QByteArrayView key = line.first(keyEnd);
    if (!isKeyName(key))
        return {Line::Kind::invalid, {}, {}};
    qsizetype valueStart = equals + 1;
    while (valueStart < line.size() && isAsciiSpace(line[valueStart]))
        ++valueStart;
    return {Line::Kind::pair, key.toByteArray(), line.sliced(valueStart).toByteArray()};
}

// The lines of a text as the reader splits it: at each '\n', the last one without.
QList<QByteArrayView> lines(const QByteArray &contents)
{
    // A final '\n' yields no empty last line, and empty contents yield none at all; an empty line
    // between two '\n' is kept. The views point into `contents`.
    QList<QByteArrayView> found;
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        found.append(QByteArrayView(contents).sliced(start, end - start));
        start = end + 1;
    }
    return found;
}

// The string escapes undone, each character of the result mapped to where its escape starts in
// `text` (with the end of `text` last), for a change that keeps the rest as written. In a list,
// "\;" is a ';' kept inside an item, and each unescaped ';' ends one.
QString unescaped(const QString &text, QList<qsizetype> *positions = nullptr, QStringList *items = nullptr)
{
    QString out;
    const auto add = [&](QChar c, qsizetype at) {
        out += c;
        if (positions)
            positions->append(at);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype at = i;
        // In list mode an unescaped ';' ends the current item; `out` then holds only the item
        // being built, so the return value is the last, unterminated one.
        if (items && text[i] == QLatin1Char(';')) {
            items->append(out);
            out.clear();
            continue;
        }
        if (text[i] != QLatin1Char('\\')) {
            add(text[i], at);
            continue;
        }
        if (++i == text.size())
            break; // a backslash at the end is dropped
        switch (text[i].unicode()) {
        case 's': add(QLatin1Char(' '), at); break;
        case 'n': add(QLatin1Char('\n'), at); break;
        case 't': add(QLatin1Char('\t'), at); break;
        case 'r': add(QLatin1Char('\r'), at); break;
        case '\\': add(QLatin1Char('\\'), at); break;
        // Only a list treats "\;" as an escape; in a plain string it falls through and stays as
        // both characters.
        case ';':
            if (items) {
                add(QLatin1Char(';'), at);
                break;
            }
            Q_FALLTHROUGH();
        default: // not an escape: both stay
            add(QLatin1Char('\\'), at);
            add(text[i], at + 1);
        }
    }
    // The extra end entry lets a token that ends at the last character be mapped: "a\sb" gives "a
    // b" with positions 0, 1, 3 and 4.
    if (positions)
        positions->append(text.size());
    // A trailing ';' leaves `out` empty, so "a;b;" gives two items; "a;;b" keeps its empty middle
    // item.
    if (items && !out.isEmpty())
        items->append(out);
    return out;
}

std::optional<QString> utf8(const QByteArray &bytes)
{
    // Stateless: a sequence cut short at the end is an error too, not one left for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isFieldCodeLetter(QChar c)
{
    // The letters that make "%x" a field code; a '%' before any other character is plain text.
    return QStringLiteral("fFuUickdDnNvm").contains(c);
}

// One argument as the shell parser splits it: where it stands in the unescaped value.
struct Token {
    // A half-open range in the unescaped line, the word's quotes and backslashes included.
    qsizetype start = 0;
    qsizetype end = 0;
};

// GLib's split of a command line into words, each still quoted as written. Nothing for an open
// quote, a backslash at the end or no word at all.
std::optional<QList<Token>> tokens(const QString &line)
{
    QList<Token> found;
    std::optional<Token> current;
    QChar quote; // '\'', '"', '\\' (the next character is escaped) or '#' (a comment)
    bool escaped = false; // an odd run of backslashes ends here
    const auto extend = [&](qsizetype from, qsizetype to) {
        if (!current)
            current = Token{from, to};
        current->end = to;
    };
    const auto delimit = [&] {
        if (current)
            found.append(*std::exchange(current, std::nullopt));
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // The character after a backslash outside quotes: the pair joins the word, except a
        // backslash-newline, which leaves nothing and does not end the word.
        if (quote == QLatin1Char('\\')) {
            if (c != QLatin1Char('\n'))
                extend(i - 1, i + 1); // kept, to be read when the word is unquoted
            quote = QChar();
        } else if (quote == QLatin1Char('#')) {
            while (i < line.size() && line[i] != QLatin1Char('\n'))
                ++i;
            quote = QChar();
            if (i == line.size())
                break;
        } else if (!quote.isNull()) {
            // Inside double quotes a '"' after an odd run of backslashes does not close them;
            // inside single quotes a backslash has no effect.
            if (c == quote && !(quote == QLatin1Char('"') && escaped))
                quote = QChar();
            extend(i, i + 1);
        } else if (c == QLatin1Char('\n')) {
            delimit();
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            delimit();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            extend(i, i + 1);
            quote = c;
        } else if (c == QLatin1Char('\\')) {
            quote = c;
        } else if (c == QLatin1Char('#') && (i == 0 || line[i - 1] == QLatin1Char(' ') || line[i - 1] == QLatin1Char('\n'))) {
            quote = c;
        } else {
            extend(i, i + 1);
        }
        // `escaped` flips on each backslash in a run and clears on any other character, so it is
        // true after an odd number of them.
        escaped = c == QLatin1Char('\\') ? !escaped : false;
    }
    delimit();
    // An unclosed quote or a trailing backslash leaves `quote` set; a comment reaching the end has
    // already cleared it. Example: sh -c "echo hi" gives [0,2), [3,5) and [6,15).
    if (!quote.isNull() || found.isEmpty())
        return std::nullopt;
    return found;
}

// A word with its quotes and backslashes taken out, as GLib unquotes it.
std::optional<QString> unquoted(QStringView word)
{
    QString out;
    qsizetype i = 0;
    while (i < word.size()) {
        const QChar c = word[i];
        // Outside quotes a backslash keeps the next character as it is; a backslash-newline leaves
        // nothing.
        if (c == QLatin1Char('\\')) {
            if (++i < word.size()) {
                if (word[i] != QLatin1Char('\n'))
                    out += word[i];
                ++i;
            }
        } else if (c == QLatin1Char('\'')) {
            // Single quotes keep everything up to the next single quote literally.
            const qsizetype close = word.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                return std::nullopt;
            out += word.sliced(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == QLatin1Char('"')) {
            for (++i;; ++i) {
                if (i == word.size())
                    return std::nullopt;
                if (word[i] == QLatin1Char('"'))
                    break;
                // In double quotes a backslash is dropped only before '"', a backslash, '`', '$'
                // or a newline: "a\$b" gives a$b while "a\qb" keeps a\qb.
                if (word[i] == QLatin1Char('\\') && i + 1 < word.size()
                    && QStringView(u"\"\\`$\n").contains(word[i + 1]))
                    ++i;
                out += word[i];
            }
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// "%%" as "%", a field code kept as written.
ExecArgument expanded(const QString &word)
{
    ExecArgument argument;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] == QLatin1Char('%') && i + 1 < word.size()) {
            // "%%" folds to one '%' and skips the second, so "100%%u" reads "100%u" with no field
            // code.
            if (word[i + 1] == QLatin1Char('%')) {
                argument.text += QLatin1Char('%');
                ++i;
                continue;
            }
            // A field code letter after '%' marks the argument and both characters stay: "%U"
            // gives text "%U" with fieldCode true.
            argument.fieldCode = argument.fieldCode || isFieldCodeLetter(word[i + 1]);
        }
        argument.text += word[i];
    }
    return argument;
}

} // namespace

bool isReadable(const QByteArray &contents)
{
    bool inGroup = false;
    bool inFirstGroup = false;
    for (const QByteArrayView text : lines(contents)) {
        const Line line = readLine(text);
        switch (line.kind) {
        case Line::Kind::comment:
            break;
        case Line::Kind::invalid:
            return false;
        case Line::Kind::group:
            // inFirstGroup is true only for the first header: every later one finds inGroup
            // already set.
            inFirstGroup = !inGroup;
            inGroup = true;
            break;
        case Line::Kind::pair:
            // A pair before any group header makes the whole text unreadable.
            if (!inGroup)
                return false;
            // Encoding is checked only in the first group and compared without case, so "utf-8"
            // passes; empty contents are readable.
            if (inFirstGroup && line.name == "Encoding" && line.value.compare("UTF-8", Qt::CaseInsensitive) != 0)
                return false;
            break;
        }
    }
    return true;
}

bool isDesktopEntry(const QByteArray &contents)
{
    if (!isReadable(contents))
        return false;
    // The first group header decides; text with no group is not an entry.
    for (const QByteArrayView text : lines(contents)) {
        const Line line = readLine(text);
        if (line.kind == Line::Kind::group)
            return line.name == mainGroupName;
    }
    return false;
}

std::optional<QByteArray> value(const QByteArray &contents, QByteArrayView key)
{
    // The desktop's reader keeps the last setting of a key, the group given twice included.
    std::optional<QByteArray> found;
    bool inMainGroup = false;
    for (const QByteArrayView text : lines(contents)) {
        const Line line = readLine(text);
        // Each header resets the flag, so a [Desktop Entry] given twice is searched in both parts
        // and the later setting wins; keys compare byte for byte.
        if (line.kind == Line::Kind::group)
            inMainGroup = line.name == mainGroupName;
        else if (inMainGroup && line.kind == Line::Kind::pair && line.name == key)
            found = line.value;
    }
    return found;
}

bool hasMainGroup(const QByteArray &contents)
{
    // Any header counts, not only the first, and readability is not checked.
    for (const QByteArrayView text : lines(contents)) {
        const Line line = readLine(text);
        if (line.kind == Line::Kind::group && line.name == mainGroupName)
            return true;
    }
    return false;
}

std::optional<QString> stringValue(const QByteArray &contents, QByteArrayView key)
{
    const std::optional<QByteArray> raw = value(contents, key);
    // Unset and invalid UTF-8 both yield nothing; unescaped() runs without list mode here, so "\;"
    // stays as two characters.
    const std::optional<QString> text = raw ? utf8(*raw) : std::nullopt;
    if (!text)
        return std::nullopt;
    return unescaped(*text);
}

std::optional<QStringList> stringList(const QByteArray &contents, QByteArrayView key)
{
    const std::optional<QByteArray> raw = value(contents, key);
    const std::optional<QString> text = raw ? utf8(*raw) : std::nullopt;
    if (!text)
        return std::nullopt;
    QStringList items;
    // The items carry the result, not the return value. "a\;b;c" gives "a;b" and "c"; a set but
    // empty value gives an empty list rather than nothing.
    unescaped(*text, nullptr, &items);
    return items;
}

std::optional<bool> booleanValue(const QByteArray &contents, QByteArrayView key)
{
    std::optional<QByteArray> text = value(contents, key);
    if (!text)
        return std::nullopt;
    // readLine() already dropped leading blanks; trailing ones go here. The match is
    // case-sensitive, so "True" is not a boolean.
    while (!text->isEmpty() && isAsciiSpace(text->back()))
        text->chop(1);
    if (*text == "true" || *text == "1")
        return true;
    if (*text == "false" || *text == "0")
        return false;
    return std::nullopt;
}

bool isShownIn(const QByteArray &contents, const QString &currentDesktops)
{
    const std::optional<QStringList> only = stringList(contents, "OnlyShowIn");
    const std::optional<QStringList> not_ = stringList(contents, "NotShowIn");
    // Desktops are tried in order and the first named by either list decides: with "a:GNOME" and
    // OnlyShowIn=GNOME; the second one shows it. An empty OnlyShowIn hides the entry everywhere.
    for (const QString &desktop : currentDesktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (only && only->contains(desktop))
            return true;
        if (not_ && not_->contains(desktop))
            return false;
    }
    return !only;
}

QByteArray withValue(const QByteArray &contents, QByteArrayView key, const std::optional<QByteArray> &value)
{
    // The trailing newline is left out of the split and added back at the end, so no blank line is
    // created or lost.
    QList<QByteArray> lines = contents.split('\n');
    const bool endsWithNewline = contents.endsWith('\n');
    if (endsWithNewline)
        lines.removeLast();
    // The value goes in byte for byte: no escapes are applied here.
    const QByteArray setting = key.toByteArray() + '=' + value.value_or(QByteArray());
    bool inMainGroup = false;
    bool seenGroup = false;
    bool found = false;
    qsizetype groupEnd = -1; // where a missing key goes: after the group's last line that is not blank
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line line = readLine(lines[i]);
        // A [Desktop Entry] header line itself counts toward groupEnd, so an empty group gets the
        // key right after its header.
        if (line.kind == Line::Kind::group) {
            inMainGroup = line.name == mainGroupName;
            seenGroup = seenGroup || inMainGroup;
        }
        if (!inMainGroup)
            continue;
        if (line.kind == Line::Kind::pair && line.name == key) {
            // The first setting in the group takes the new value; every later repeat, and every
            // setting when removing, is deleted, with i stepped back to read the line that moved
            // up.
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
    // With the group given twice, groupEnd lies after the last non-blank line of its last part.
    // Example: "[Desktop Entry]\nName=A\n\n[Other]\n" gets the key between "Name=A" and the blank
    // line.
    if (!found && value) {
        // Without the group there is nowhere to add; removing needs no such check, as the loop
        // then touches nothing.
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
    // Unlike stringValue(), invalid UTF-8 is not refused: QString::fromUtf8 puts replacement
    // characters in its place.
    return unescaped(QString::fromUtf8(value));
}

std::optional<QList<ExecArgument>> execArguments(const QByteArray &value)
{
    const std::optional<QString> text = utf8(value);
    if (!text)
        return std::nullopt;
    // String escapes come off first, so "\s" in the file is a blank that separates words. Example:
    // sh -c "echo 100%%" gives sh, -c and "echo 100%".
    const QString line = unescaped(*text);
    const std::optional<QList<Token>> words = tokens(line);
    if (!words)
        return std::nullopt;
    QList<ExecArgument> arguments;
    for (const Token &word : *words) {
        const std::optional<QString> plain = unquoted(QStringView(line).sliced(word.start, word.end - word.start));
        if (!plain)
            return std::nullopt;
        arguments.append(expanded(*plain));
    }
    return arguments;
}

std::optional<QByteArray> withExecArgument(const QByteArray &value, qsizetype index, const QString &text)
{
    const std::optional<QString> written = utf8(value);
    if (!written)
        return std::nullopt;
    QList<qsizetype> positions;
    // positions maps each unescaped character back to where it was written, so a token's range can
    // be replaced in the original text.
    const QString line = unescaped(*written, &positions);
    const std::optional<QList<Token>> words = tokens(line);
    if (!words || index < 0 || index >= words->size())
        return std::nullopt;
    const Token &word = words->at(index);
    QString changed = *written;
    // word.end is one past the token and may equal the line's length, which the last entry of
    // positions covers. Example: written a\sb c, index 1: unescaped "a b c", token [2,3),
    // positions 3 and 4, so only the 'b' is replaced.
    changed.replace(positions[word.start], positions[word.end] - positions[word.start], execQuote(text));
    return changed.toUtf8();
}

QString escapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // ';' passes unescaped, and only a leading space becomes "\s"; blanks further in stay as they
    // are.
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
        // These four are what unquoted() unescapes inside double quotes; '%' is doubled so
        // expanded() folds it back without seeing a field code.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // escapeString() doubles the backslashes added here: a$b becomes "a\$b", then "a\\$b" in the
    // file. The leading '"' keeps a space from ever becoming "\s".
    return escapeString(quoted);
}

std::optional<qsizetype> programIndex(const QList<ExecArgument> &arguments)
{
    // A field code as the first argument hides the program.
    if (arguments.isEmpty() || arguments.first().fieldCode)
        return std::nullopt;
    // Only the file name is compared, so "/usr/bin/env" counts as env; anything else is the
    // program itself.
    if (QFileInfo(arguments.first().text).fileName() != QLatin1String("env"))
        return 0;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const ExecArgument &argument = arguments[i];
        if (argument.fieldCode)
            return std::nullopt;
        const QString &text = argument.text;
        // "--" ends env's options: the program is the next argument, or there is none.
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
        // Other options and VAR=value assignments are skipped; a word with '=' that starts with
        // '/' is a path and taken as the program. Example: env -u X A=1 prog gives 4.
        if (text.startsWith(QLatin1Char('-')) || (text.contains(QLatin1Char('=')) && !text.startsWith(QLatin1Char('/'))))
            continue;
        return i;
    }
    // Only options and assignments, with no program after them.
    return std::nullopt;
}

} // namespace murvane::DesktopEntryText
