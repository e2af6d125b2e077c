#pragma once
// The login item as an XDG autostart entry: a desktop file in ~/.config/autostart whose Exec line
// starts the executable with --autostart, the flag that marks a login launch.

#include "Settings/LoginItemControlling.h"

namespace murvane {

// The argument as it must appear in a desktop file's Exec value: always double-quoted, with the
// characters the quoting rule reserves backslash-escaped, '%' doubled (no field code), and the
// string-value escaping applied on top (so each backslash is doubled again).
QString desktopExecQuote(const QString &argument);

class XdgAutostartLoginItem final : public LoginItemControlling {
public:
    XdgAutostartLoginItem(QString autostartFilePath, QString executablePath);

    // Absent, or present but switched off by the desktop (Hidden=true or
    // X-GNOME-Autostart-enabled=false), is notRegistered; any other file is enabled.
    LoginItemStatus status() const override;
    // Writes the entry atomically, creating the autostart folder; replaces a switched-off entry.
    Status<QString> registerItem() override;
    // Removes the entry; an absent entry is already unregistered.
    Status<QString> unregisterItem() override;
    // Ours is an Exec of one program named as this executable is, with --autostart: written anew
    // when that program is not this executable. An entry the user edited otherwise is theirs.
    Status<QString> followExecutable() override;

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QString m_executablePath;
};

} // namespace murvane
