#pragma once
// The callbacks the maker's cloud instant clients share. All of them block and may be called from
// any thread except the network thread.

#include "Network/HttpClient.h"

#include <QString>

#include <functional>
#include <optional>

namespace murvane::QORCloudTransport {

// Performs one request: the response whatever its status, or the transport failure.
using Send = std::function<HttpResult(const HttpRequest &)>;
// The current access token, read afresh for every request; nothing when signed out.
using TokenProvider = std::function<std::optional<QString>()>;
// Obtains a new access token; nothing when that is impossible.
using TokenRefresh = std::function<std::optional<QString>()>;

// Sends through a handle on `client`, adding nothing.
inline Send sendingThrough(const HttpClient &client)
{
    return [client](const HttpRequest &request) { return client.send(request); };
}

} // namespace murvane::QORCloudTransport
