#pragma once
// An xcb connection of a worker's own to the X display, and the atoms it needs looked up in one
// round trip.

#include <QByteArray>

#include <initializer_list>
#include <utility>

#include <xcb/xcb.h>

namespace murvane::XcbConnection {

// To `displayName` ($DISPLAY when empty), with the default screen's root window; null when the
// display cannot be reached (nothing is left open then).
xcb_connection_t *open(const QByteArray &displayName, xcb_window_t *root);
// Each name's atom into its place; false when the server did not answer them all.
bool internAtoms(xcb_connection_t *connection, std::initializer_list<std::pair<const char *, xcb_atom_t *>> atoms);
// Tells the asker of `request` that its answer is in `property` (none: refused), and flushes.
void notifySelection(xcb_connection_t *connection, const xcb_selection_request_event_t &request, xcb_atom_t property);

} // namespace murvane::XcbConnection
