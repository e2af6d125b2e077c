#pragma once
// A message on the desktop's notification service (org.freedesktop.Notifications), for what must
// reach a user who started the app from a menu or at login, where nothing shows stderr.

#include <QString>

namespace murvane::DesktopNotification {

// Sends it on the session bus and waits at most `timeoutMs` for the service to take it. False
// when there is no bus, no service, or no answer in time.
bool show(const QString &summary, const QString &body, int timeoutMs);

} // namespace murvane::DesktopNotification
