/*
 * Opens an xcb connection of a worker's own and finds its screen's root window. Also interns a
 * batch of atoms, sending every request before reading any reply, and answers a selection request
 * with a SelectionNotify event. The functions share no state: the caller owns the returned
 * connection and the atoms written through its pointers.
 */
#include "Platform/X11/XcbConnection.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace murvane::XcbConnection {

xcb_connection_t *open(const QByteArray &displayName, xcb_window_t *root)
{
    int screenNumber = 0;
    // An empty name passes null, so xcb_connect reads $DISPLAY; screenNumber receives the
    // display's default screen.
    xcb_connection_t *connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // On failure xcb hands back a connection in an error state rather than null, and that
    // connection still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps the roots iterator to the default screen; a display named ":0.1" gives screenNumber 1
    // and one step.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    *root = screens.data->root;
    return connection;
}

bool internAtoms(xcb_connection_t *connection, std::initializer_list<std::pair<const char *, xcb_atom_t *>> atoms)
{
    // Sending all requests before collecting any reply waits on the server once, not once per
    // name.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const auto &[name, atom] : atoms)
        cookies.push_back(xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name));
    bool all = true;
    size_t i = 0;
    for (const auto &[name, atom] : atoms) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[i++], nullptr);
        // A missing reply leaves that atom as XCB_ATOM_NONE and makes the result false, but the
        // loop goes on so every reply is read and freed.
        all = all && reply;
        *atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return all;
}

void notifySelection(xcb_connection_t *connection, const xcb_selection_request_event_t &request, xcb_atom_t property)
{
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // With no propagation and an empty event mask, the event goes to the client that created the
    // requestor window. The flush sends it at once, so the requestor does not stay waiting.
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
    xcb_flush(connection);
}

} // namespace murvane::XcbConnection
