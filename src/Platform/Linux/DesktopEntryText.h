#pragma once
// A desktop entry's text read as the desktop reads it, and changed line by line. Keys, values and
// group lines are trimmed of ASCII blanks alone (a line that begins with another blank, a no-break
// space, sets no key the desktop knows), and an Exec value is split by the entry's quoting rules.
// Used for the autostart entry, which is the user's file as much as ours: every line a change does
// not touch stays as it was, byte for byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace murvane::DesktopEntryText {

// The value of `key` in the [Desktop Entry] group (its last setting there, as the desktop reads
// it; a translation such as "Name[de]" is another key); nothing when the group does not set it.
std::optional<QByteArray> value(const QByteArray &contents, QByteArrayView key);
bool hasMainGroup(const QByteArray &contents);

// The text with `key` in its [Desktop Entry] group set to `value`, added after the group's last
// line when missing, or removed when `value` is nothing. A repeat of the key goes (the desktop
// reads the last one). Unchanged when there is no such group.
QByteArray withValue(const QByteArray &contents, QByteArrayView key, const std::optional<QByteArray> &value);

// One argument of an Exec value, as a launcher splits it. A field code ("%u") stays as written.
struct ExecArgument {
    QString text;
    bool fieldCode = false;
    bool operator==(const ExecArgument &) const = default;
};

// The arguments of an Exec value: string escapes, then "%%", then the quoting rule. Nothing for a
// value that breaks the rules (an open quote, a lone '%').
std::optional<QList<ExecArgument>> execArguments(const QByteArray &value);
// Arguments joined back into an Exec value: each bare when nothing in it needs quoting, the one at
// `quotedIndex` quoted in any case.
QString execValue(const QList<ExecArgument> &arguments, std::optional<qsizetype> quotedIndex = std::nullopt);
// The argument as it must appear in an Exec value: double-quoted, the characters the quoting rule
// reserves backslash-escaped, '%' doubled (no field code), and the string escapes applied on top
// (so each backslash is doubled again).
QString execQuote(const QString &argument);
// A plain string value (TryExec) with the string escapes applied, and read back.
QString escapeString(const QString &value);
QString unescapeString(const QByteArray &value);

// Where the program is among an Exec's arguments: the first, or past an `env` with its options
// and VAR=value assignments. Nothing when that cannot be told (env -S, a field code there).
std::optional<qsizetype> programIndex(const QList<ExecArgument> &arguments);

} // namespace murvane::DesktopEntryText
