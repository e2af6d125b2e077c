#pragma once
// The login item as an XDG autostart entry: a desktop file in ~/.config/autostart whose Exec line
// starts the executable with --autostart, the flag that marks a login launch.

#include "Settings/LoginItemControlling.h"
#include "Support/StoreFile.h"

namespace murvane {

// The argument as it must appear in a desktop file's Exec value: always double-quoted, with the
// characters the quoting rule reserves backslash-escaped, '%' doubled (no field code), and the
// string-value escaping applied on top (so each backslash is doubled again).
QString desktopExecQuote(const QString &argument);

class XdgAutostartLoginItem final : public LoginItemControlling {
public:
    XdgAutostartLoginItem(QString autostartFilePath, QString executablePath);

    // Absent, or present but switched off by the desktop (Hidden=true or
    // X-GNOME-Autostart-enabled=false), is notRegistered; any other file is enabled, one that is
    // not read (not a regular file, too large) included.
    LoginItemStatus status() const override;
    // Anything at the entry's place, switched on or off.
    bool hasItem() const override;
    // Writes the entry atomically, creating the autostart folder. A switched-off entry is switched
    // on with every other line kept.
    Status<QString> registerItem() override;
    // Removes the entry; an absent entry is already unregistered.
    Status<QString> unregisterItem() override;
    // Ours is an Exec of one program named as this executable is, with --autostart: its Exec line
    // alone is pointed at this executable when that program no longer exists. An entry the user
    // edited otherwise is theirs.
    Status<QString> followExecutable() override;

    QString filePath() const { return m_filePath; }

private:
    StoreFile::BoundedRead readEntry() const;
    Status<QString> save(const QByteArray &entry);

    QString m_filePath;
    QString m_executablePath;
};

} // namespace murvane
