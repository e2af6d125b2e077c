#pragma once
// An application with a window on screen, as the desktop names it.

#include <QString>

namespace murvane {

struct RunningApplication {
    qint64 pid = 0;         // 0 when the window does not say
    QString identifier;     // WM_CLASS instance name, e.g. "gnome-terminal-server"
    QString name;           // WM_CLASS class name, e.g. "Gnome-terminal"

    bool operator==(const RunningApplication &) const = default;
};

} // namespace murvane
