#pragma once
// Which base URLs the clients may send tokens to. A refused URL counts as not configured; the
// reason names the scheme and host only (never the path or query), for the log line.

#include "Support/Result.h"

#include <QString>
#include <QUrl>

namespace murvane::BaseUrlPolicy {

// https (or wss) anywhere; plain http (or ws) only to a loopback host: 127.0.0.0/8, ::1, localhost.
Status<QString> requireSecureOrLoopback(const QUrl &url);

// https (or wss) anywhere; plain http (or ws) also to private networks (10/8, 172.16/12,
// 192.168/16, fc00::/7, fe80::/10) and to hosts ending in ".local".
Status<QString> requireOfficeServerHost(const QUrl &url);

bool isLoopbackHost(const QString &host);
bool isPrivateNetworkHost(const QString &host); // the private ranges and ".local" names above

} // namespace murvane::BaseUrlPolicy
