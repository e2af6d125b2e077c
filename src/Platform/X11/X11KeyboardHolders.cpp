#include "Platform/X11/X11KeyboardHolders.h"

#include "Platform/X11/XcbConnection.h"

#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace murvane {

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using Freed = std::unique_ptr<Reply, FreeReply>;

// The answer to a request with a reply; an error (a window gone meanwhile) is dropped, not queued.
template <typename Reply, typename Cookie>
Freed<Reply> answer(xcb_connection_t *connection, Cookie cookie,
                    Reply *(*take)(xcb_connection_t *, Cookie, xcb_generic_error_t **))
{
    xcb_generic_error_t *error = nullptr;
    Freed<Reply> reply(take(connection, cookie, &error));
    std::free(error);
    return reply;
}

// WM_CLASS holds the instance and the class name, each ended by a NUL.
std::pair<QString, QString> classNames(const xcb_get_property_reply_t *reply)
{
    const int length = xcb_get_property_value_length(reply);
    const auto *value = static_cast<const char *>(xcb_get_property_value(reply));
    const QByteArray data(value, length);
    const QList<QByteArray> parts = data.split('\0');
    return {QString::fromLocal8Bit(parts.value(0)), QString::fromLocal8Bit(parts.value(1))};
}

} // namespace

X11KeyboardHolders::X11KeyboardHolders(const QByteArray &displayName)
{
    xcb_window_t root = XCB_NONE;
    m_connection = XcbConnection::open(displayName, &root);
    if (!m_connection)
        return;
    m_root = root;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    (void)XcbConnection::internAtoms(m_connection, {{"_NET_CLIENT_LIST", &clientList}});
    m_clientListAtom = clientList;
}

X11KeyboardHolders::~X11KeyboardHolders()
{
    m_events.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

KeyboardHolders X11KeyboardHolders::holders(const PromptTest &isPrompt)
{
    return read(isPrompt, nullptr);
}

KeyboardHolders X11KeyboardHolders::read(const PromptTest &isPrompt, std::vector<WindowId> *prompts)
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return {};
    // One round trip for the focus and the windows, one for the grab and what each window is.
    const auto focusCookie = xcb_get_input_focus(m_connection);
    const auto listCookie = xcb_get_property(m_connection, 0, m_root, m_clientListAtom, XCB_ATOM_WINDOW, 0, 4096);
    const auto treeCookie = xcb_query_tree(m_connection, m_root);
    const auto focus = answer(m_connection, focusCookie, xcb_get_input_focus_reply);
    const auto list = answer(m_connection, listCookie, xcb_get_property_reply);
    const auto tree = answer(m_connection, treeCookie, xcb_query_tree_reply);

    std::vector<xcb_window_t> windows;
    if (list && list->format == 32 && list->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(list.get()) > 0) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
        windows.assign(ids, ids + xcb_get_property_value_length(list.get()) / 4);
    } else if (tree) {
        // No window manager's list: the clients are the root's children.
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }

    KeyboardHolders found;
    const WindowId focused = focus ? focus->focus : XCB_NONE;
    std::vector<xcb_get_window_attributes_cookie_t> states;
    std::vector<xcb_get_property_cookie_t> classes;
    states.reserve(windows.size());
    classes.reserve(windows.size());
    for (xcb_window_t window : windows) {
        states.push_back(xcb_get_window_attributes(m_connection, window));
        classes.push_back(xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
    }
    found.grabbed = keyboardGrabbed(focused);
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto state = answer(m_connection, states[i], xcb_get_window_attributes_reply);
        const auto names = answer(m_connection, classes[i], xcb_get_property_reply);
        if (!state || state->map_state != XCB_MAP_STATE_VIEWABLE || !names || !isPrompt)
            continue;
        const auto [instance, className] = classNames(names.get());
        if (!isPrompt(instance, className))
            continue;
        found.promptShown = true;
        if (prompts)
            prompts->push_back(windows[i]);
    }
    // Replies may have brought events along that the socket will not announce again.
    if (m_events)
        QMetaObject::invokeMethod(m_events.get(), [this] { takeEvents(); }, Qt::QueuedConnection);
    return found;
}

bool X11KeyboardHolders::keyboardGrabbed(WindowId focus)
{
    // On the focused window itself (see the header); with none (None, PointerRoot), on the root.
    const xcb_window_t on = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT ? m_root : focus;
    auto grab = xcb_grab_keyboard(m_connection, 1, on, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Right behind it: a grab that took lasts for this one request, so no key can come to us.
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    auto status = answer(m_connection, grab, xcb_grab_keyboard_reply);
    if (status && status->status == XCB_GRAB_STATUS_NOT_VIEWABLE && on != m_root) {
        // The focused window went as we asked: the focus is on its way elsewhere.
        grab = xcb_grab_keyboard(m_connection, 1, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        status = answer(m_connection, grab, xcb_grab_keyboard_reply);
    }
    return status
        && (status->status == XCB_GRAB_STATUS_ALREADY_GRABBED || status->status == XCB_GRAB_STATUS_FROZEN);
}

void X11KeyboardHolders::whenPromptsGone(const PromptTest &isPrompt, std::chrono::milliseconds bound,
                                         std::function<void(KeyboardHolders)> done)
{
    // One wait at a time: an earlier one ends now.
    if (m_waitDone)
        finishWait();
    m_waitTest = isPrompt;
    m_waitDone = std::move(done);
    if (!m_bound) {
        m_bound = std::make_unique<QTimer>();
        m_bound->setSingleShot(true);
        QObject::connect(m_bound.get(), &QTimer::timeout, m_bound.get(), [this] { finishWait(); });
    }
    std::vector<WindowId> prompts;
    (void)read(isPrompt, &prompts);
    if (prompts.empty()) {
        m_bound->start(0);
        return;
    }
    watch(prompts);
    m_bound->start(bound);
}

void X11KeyboardHolders::watch(const std::vector<WindowId> &windows)
{
    if (!m_events) {
        m_events = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_events.get(), &QSocketNotifier::activated, m_events.get(), [this] { takeEvents(); });
    }
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (WindowId window : windows) {
        if (std::find(m_watched.begin(), m_watched.end(), window) == m_watched.end()) {
            xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &structure);
            m_watched.push_back(window);
        }
    }
    xcb_flush(m_connection);
}

void X11KeyboardHolders::takeEvents()
{
    bool gone = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const uint8_t type = event->response_type & 0x7f;
        gone = gone || type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY;
        std::free(event);
    }
    if (!gone || !m_waitDone)
        return;
    std::vector<WindowId> prompts;
    (void)read(m_waitTest, &prompts);
    if (prompts.empty())
        finishWait();
    else
        watch(prompts);
}

void X11KeyboardHolders::finishWait()
{
    if (m_bound)
        m_bound->stop();
    // Nothing of theirs wakes us once the wait is over.
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    for (WindowId window : std::exchange(m_watched, {}))
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &none);
    if (m_connection)
        xcb_flush(m_connection);
    auto done = std::exchange(m_waitDone, nullptr);
    const PromptTest test = std::exchange(m_waitTest, nullptr);
    if (done)
        done(read(test, nullptr));
}

} // namespace murvane
