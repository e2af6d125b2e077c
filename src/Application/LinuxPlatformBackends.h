#pragma once
// The real desktop backends: journald, the Secret Service, XDG autostart, X11/evdev keys, Qt
// Multimedia, the clipboard, XTest/uinput, EWMH, AT-SPI, whisper.cpp and eu-stack.

#include "Application/PlatformBackends.h"

#include <QString>

namespace murvane {

// `executablePath` is what the autostart entry starts.
PlatformBackends linuxPlatformBackends(const QString &executablePath);

} // namespace murvane
