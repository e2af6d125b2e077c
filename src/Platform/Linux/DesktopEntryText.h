#pragma once
// A desktop entry's text read as the desktop reads it (GLib's key-file reader, which GNOME's
// autostart and most launchers use), and changed line by line. A line is read past its leading
// ASCII blanks; a key loses its trailing ones and a value its leading ones (a line that begins
// with another blank, a no-break space, sets no key the desktop knows). A file with a line that is
// none of a comment, a group or a key=value pair is refused as a whole. An Exec value is split as
// GLib's shell parser splits it. Used for the autostart entry, which is the user's file as much as
// ours: every line a change does not touch stays as it was, byte for byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::DesktopEntryText {

inline constexpr QByteArrayView mainGroupName = "Desktop Entry";

// Whether the desktop's reader takes the text at all: every line a comment, a group with a valid
// name or a pair with a valid key, a group before the first pair, and any "Encoding" UTF-8.
bool isReadable(const QByteArray &contents);
// Whether it is an entry the desktop reads: readable, and [Desktop Entry] its first group.
bool isDesktopEntry(const QByteArray &contents);
bool hasMainGroup(const QByteArray &contents);

// The value of `key` in the [Desktop Entry] group as written (its last setting there, as the
// desktop reads it; a translation such as "Name[de]" is another key); nothing when the group does
// not set it.
std::optional<QByteArray> value(const QByteArray &contents, QByteArrayView key);
// The value read as a string: the string escapes undone; nothing when unset or not UTF-8.
std::optional<QString> stringValue(const QByteArray &contents, QByteArrayView key);
// The value read as a list separated by ';' ("\;" is one inside an item); a last empty item is
// dropped. Nothing when unset or not UTF-8.
std::optional<QStringList> stringList(const QByteArray &contents, QByteArrayView key);
// The value read as a boolean: "true" or "1", "false" or "0" (trailing blanks allowed); anything
// else is not one.
std::optional<bool> booleanValue(const QByteArray &contents, QByteArrayView key);

// Whether the entry is shown in the desktops named by `currentDesktops` (XDG_CURRENT_DESKTOP, a
// ':'-separated list): the first of them that OnlyShowIn names shows it, the first that NotShowIn
// names hides it; otherwise it is shown unless it has an OnlyShowIn.
bool isShownIn(const QByteArray &contents, const QString &currentDesktops);

// The text with `key` in its [Desktop Entry] group set to `value`, added after the group's last
// line when missing, or removed when `value` is nothing. A repeat of the key goes (the desktop
// reads the last one). Unchanged when there is no such group.
QByteArray withValue(const QByteArray &contents, QByteArrayView key, const std::optional<QByteArray> &value);

// One argument of an Exec value, as a launcher splits it. A field code ("%u") stays as written,
// "%%" reads as "%".
struct ExecArgument {
    QString text;
    bool fieldCode = false;
    bool operator==(const ExecArgument &) const = default;
};

// The arguments of an Exec value as written: string escapes, then the shell's quoting rules as
// GLib applies them (single and double quotes, backslashes, blanks and tabs between arguments, a
// '#' comment), then "%%". Nothing for a value the desktop cannot split (an open quote, a
// backslash at the end, no argument at all).
std::optional<QList<ExecArgument>> execArguments(const QByteArray &value);
// The Exec value as written with its argument at `index` replaced by `text`, quoted; every other
// byte stays as it was. Nothing when the value cannot be split or has no such argument.
std::optional<QByteArray> withExecArgument(const QByteArray &value, qsizetype index, const QString &text);
// The argument as it must appear in an Exec value: double-quoted, the characters the quoting rule
// reserves backslash-escaped, '%' doubled (no field code), and the string escapes applied on top
// (so each backslash is doubled again).
QString execQuote(const QString &argument);
// A plain string value (TryExec) with the string escapes applied, and read back ("\s", "\n",
// "\t", "\r", "\\"; any other backslash stays, one at the end goes).
QString escapeString(const QString &value);
QString unescapeString(const QByteArray &value);

// Where the program is among an Exec's arguments: the first, or past an `env` with its options
// and VAR=value assignments. Nothing when that cannot be told (env -S, a field code there).
std::optional<qsizetype> programIndex(const QList<ExecArgument> &arguments);

} // namespace murvane::DesktopEntryText
