#pragma once
// The login item as an XDG autostart entry: a desktop file in ~/.config/autostart whose Exec line
// starts the executable with --autostart, the flag that marks a login launch.

#include "Settings/LoginItemControlling.h"
#include "Support/StoreFile.h"

#include <functional>

namespace murvane {

// The argument as it must appear in a desktop file's Exec value: always double-quoted, with the
// characters the quoting rule reserves backslash-escaped, '%' doubled (no field code), and the
// string-value escaping applied on top (so each backslash is doubled again).
QString desktopExecQuote(const QString &argument);

class XdgAutostartLoginItem final : public LoginItemControlling {
public:
    XdgAutostartLoginItem(QString autostartFilePath, QString executablePath);

    // Read as the desktop reads it (DesktopEntryText). Absent, or switched off by the desktop
    // (Hidden=true or X-GNOME-Autostart-enabled=false), is notRegistered. An entry that would
    // start nothing here is notFound: a file the desktop refuses as a whole, another first group
    // or Type than an application's, no Exec, its program or TryExec not there (past an `env`
    // prefix too), OnlyShowIn or NotShowIn leaving out the desktops of XDG_CURRENT_DESKTOP, or a
    // folder, a FIFO or a device in its place. Any other is enabled, a regular file too large or
    // not readable for us included (the desktop may read it).
    LoginItemStatus status() const override;
    // Anything at the entry's place, switched on or off.
    bool hasItem() const override;
    // Writes the entry atomically, creating the autostart folder. An entry of the user's is
    // switched on with every other line kept (its Type made an application's, the desktops it
    // leaves out let in, and where it would start nothing, its program becomes this one); a file
    // the desktop refuses is written anew; something in its place that is not a file we read is
    // left, and said.
    Status<QString> registerItem() override;
    // Switches the entry off with Hidden=true, every other line kept; an absent entry is already
    // unregistered.
    Status<QString> unregisterItem() override;
    // A switched-on entry whose program (past an `env` prefix, with any arguments) or TryExec is
    // named as this executable is and no longer exists is pointed at this executable, every other
    // line and argument kept. An entry that starts another program is the user's.
    Status<QString> followExecutable() override;

    QString filePath() const { return m_filePath; }

private:
    StoreFile::BoundedRead readEntry() const;
    // The entry with the program its Exec starts and its TryExec set to this executable where
    // `replace` says so of the program named there.
    QByteArray pointedHere(const QByteArray &entry, const std::function<bool(const QString &)> &replace) const;
    Status<QString> save(const QByteArray &entry);

    QString m_filePath;
    QString m_executablePath;
};

} // namespace murvane
