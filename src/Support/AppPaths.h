#pragma once
// Where Murvane keeps its files on Linux (XDG base directories).

#include <QString>

namespace murvane {

namespace AppPaths {

// $XDG_DATA_HOME/Murvane: the JSON data files and the on-device model folder. Not created here.
QString supportDirectory();
// Creates the support folder (mode 0700) when missing, and takes group and other access away
// from one that has it; returns whether it exists afterwards.
bool ensureSupportDirectory();

// $XDG_CONFIG_HOME/Murvane/settings.json
QString settingsFilePath();
// $XDG_STATE_HOME/Murvane/Murvane.log
QString logFilePath();
// $XDG_CONFIG_HOME/autostart/murvane.desktop
QString autostartFilePath();

// "the README (<path>)": the copy installed beside this executable (<prefix>/share/doc/murvane),
// else the checkout's of a build; plain "the README" when neither is there. Safe before the
// application object exists.
QString readmeReference();

// Creates a folder and its missing parents with the given mode (umask still applies to parents).
bool makeDirectory(const QString &path, unsigned mode);

} // namespace AppPaths

} // namespace murvane
