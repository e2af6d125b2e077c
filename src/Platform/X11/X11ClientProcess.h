#pragma once
// Which process an X client runs in, as the X server knows it (the X-Resource extension's client
// ids): a program may talk to the server over more than one connection, and a window it makes
// only to read the clipboard carries no _NET_WM_PID.

#include <QtGlobal>

#include <cstdint>
#include <optional>

#include <xcb/xcb.h>

namespace murvane::X11ClientProcess {

// The process of the client that made `resource` (any id of that client's, alive or not, while
// the client is connected); none where the server cannot say (no X-Resource extension, a client
// over the network, one gone). A round trip.
std::optional<qint64> of(xcb_connection_t *connection, std::uint32_t resource);

} // namespace murvane::X11ClientProcess
