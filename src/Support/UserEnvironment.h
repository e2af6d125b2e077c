#pragma once
// The environment the user started Murvane with. This process sets a few variables for itself
// (for Qt's accessibility bridge and libdbus); the programs it starts (the browser, the file
// manager, its own relaunch, the clipboard keeper, the stack sampler) get the user's values
// instead, as if Murvane had set nothing.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QUrl>

namespace murvane::UserEnvironment {

// Sets `name` for this process alone. Call before any thread starts (it changes the environment).
void setForThisProcess(const char *name, const QByteArray &value);

// This process's environment with every variable set through setForThisProcess() back at the
// user's value (or unset). Any thread.
QProcessEnvironment forChildren();

// Opens `url` in the desktop's handler (xdg-open) with the user's environment, not waited for;
// false when it could not be started.
bool openUrl(const QUrl &url);

} // namespace murvane::UserEnvironment
