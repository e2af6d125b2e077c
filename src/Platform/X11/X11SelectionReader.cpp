#include "Platform/X11/X11SelectionReader.h"

#include "Platform/X11/XcbConnection.h"

#include "Support/Log.h"
#include "Support/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>
#include <xcb/xcb.h>

namespace murvane {

namespace {

using Clock = std::chrono::steady_clock;

// Qt's own mirror of the image types; as bytes it would break the image when served back.
constexpr char qtImageType[] = "application/x-qt-image";
// What the text of a text-only read is named.
constexpr char plainTextType[] = "text/plain";

// X's own names of text whose bytes say what they are (TEXT is answered in any of them).
bool isXTextName(const QByteArray &name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "COMPOUND_TEXT";
}

// Data types are MIME names and X's names of text. X11's other targets (TARGETS, MULTIPLE,
// TIMESTAMP, SAVE_TARGETS) and drawables (BITMAP, PIXMAP: ids valid only for the owner) describe
// the selection, not its data. A password manager's mark travels with its secret, so it is put
// back with it.
bool isDataType(const QByteArray &name)
{
    return (name.contains('/') && name != qtImageType) || isXTextName(name) || name == "x-kde-passwordManagerHint";
}

bool isTextType(const QByteArray &type)
{
    return type.startsWith("text/") || isXTextName(type);
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T *reply)
{
    return Reply<T>(reply, &std::free);
}

} // namespace

struct X11SelectionReader::Connection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clipboard = 0;
    xcb_atom_t targets = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t property = 0;
    xcb_atom_t clipboardManager = 0;
    xcb_atom_t saveTargets = 0;

    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    bool open(const QByteArray &displayName)
    {
        connection = XcbConnection::open(displayName, &root);
        return connection
            && XcbConnection::internAtoms(connection, {{"CLIPBOARD", &clipboard}, {"TARGETS", &targets}, {"INCR", &incr},
                                                       {"UTF8_STRING", &utf8String}, {"MURVANE_SELECTION", &property},
                                                       {"CLIPBOARD_MANAGER", &clipboardManager},
                                                       {"SAVE_TARGETS", &saveTargets}});
    }

    bool broken() const { return !connection || xcb_connection_has_error(connection); }

    // Waits for an event `accept` takes, until `deadline`. Other events are dropped: the window
    // is this read's own.
    template <typename Accept>
    bool waitFor(Clock::time_point deadline, Accept accept)
    {
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const bool taken = accept(event);
                std::free(event);
                if (taken)
                    return true;
            }
            if (broken())
                return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, int(left.count()));
        }
    }
};

namespace {

// One read: a window of its own (late answers to an abandoned request never reach another read)
// and the deadlines.
class SelectionRead {
public:
    SelectionRead(X11SelectionReader::Bounds bounds, xcb_connection_t *connection, xcb_window_t root)
        : m_bounds(bounds), m_connection(connection), m_end(Clock::now() + bounds.total)
    {
        m_window = xcb_generate_id(connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    ~SelectionRead()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

    bool timedOut() const { return m_timedOut; }
    Clock::time_point nextDeadline() const { return std::min(Clock::now() + m_bounds.perRequest, m_end); }
    bool overTime() const { return Clock::now() >= m_end; }

    // The selection's data as `target`; none when refused, unanswered in time or broken off.
    template <typename Connection>
    std::optional<QByteArray> convert(Connection &c, xcb_atom_t selection, xcb_atom_t target)
    {
        xcb_convert_selection(m_connection, m_window, selection, target, c.property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        xcb_atom_t answered = XCB_ATOM_NONE;
        const bool notified = c.waitFor(nextDeadline(), [&](xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
            if (notify->requestor != m_window || notify->selection != selection || notify->target != target)
                return false;
            answered = notify->property;
            return true;
        });
        if (!notified) {
            m_timedOut = true;
            return std::nullopt;
        }
        if (answered == XCB_ATOM_NONE)
            return std::nullopt;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::optional<QByteArray> data = takeProperty(answered, &type);
        if (data && type == c.incr)
            return takeInParts(c, answered);
        return data;
    }

private:
    // Reads and deletes the property; the delete is what asks an INCR owner for the next part.
    std::optional<QByteArray> takeProperty(xcb_atom_t property, xcb_atom_t *type)
    {
        auto reply = owned(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
        if (!reply)
            return std::nullopt;
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }

    template <typename Connection>
    std::optional<QByteArray> takeInParts(Connection &c, xcb_atom_t property)
    {
        QByteArray data;
        for (;;) {
            const bool arrived = c.waitFor(nextDeadline(), [&](xcb_generic_event_t *event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                return notify->window == m_window && notify->atom == property
                    && notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!arrived) {
                m_timedOut = true;
                return std::nullopt;
            }
            xcb_atom_t type = XCB_ATOM_NONE;
            const std::optional<QByteArray> part = takeProperty(property, &type);
            if (!part)
                return std::nullopt;
            if (part->isEmpty())
                return data;
            data += *part;
        }
    }

    const X11SelectionReader::Bounds m_bounds;
    xcb_connection_t *const m_connection;
    const Clock::time_point m_end;
    xcb_window_t m_window = 0;
    bool m_timedOut = false;
};

std::vector<xcb_atom_t> atomsIn(const QByteArray &data)
{
    std::vector<xcb_atom_t> atoms(size_t(data.size()) / sizeof(xcb_atom_t));
    std::memcpy(atoms.data(), data.constData(), atoms.size() * sizeof(xcb_atom_t));
    return atoms;
}

} // namespace

X11SelectionReader::X11SelectionReader(QByteArray displayName, Bounds bounds)
    : m_displayName(std::move(displayName)), m_bounds(bounds)
{
}

X11SelectionReader::~X11SelectionReader() = default;

void X11SelectionReader::read(PasteboardSelection selection, PasteboardWriting::ReadScope scope,
                              QObject *context, PasteboardWriting::ReadDone done)
{
    // The answer hops through our relay, which outlives the queue; the caller's context is looked
    // at only there, on its own thread, where it cannot be destroyed under us.
    m_queue.async([this, selection, scope, guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
        postTo(&m_relay, [guard, done = std::move(done), contents = readNow(selection, scope)] {
            if (guard)
                done(contents);
        });
    });
}

X11SelectionReader::Connection *X11SelectionReader::connection()
{
    if (!m_connection || m_connection->broken()) {
        m_connection = std::make_unique<Connection>();
        if (!m_connection->open(m_displayName)) {
            Log::paste().error(QStringLiteral("clipboard: cannot reach the X display"));
            m_connection.reset();
        }
    }
    return m_connection.get();
}

void X11SelectionReader::askManagerToSave(std::chrono::milliseconds limit, QObject *context,
                                          std::function<void(ManagerSave)> done)
{
    m_queue.async([this, limit, guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
        postTo(&m_relay, [guard, done = std::move(done), answer = askManagerToSaveNow(limit)] {
            if (guard)
                done(answer);
        });
    });
}

X11SelectionReader::ManagerSave X11SelectionReader::askManagerToSaveNow(std::chrono::milliseconds limit)
{
    Connection *c = connection();
    if (!c)
        return ManagerSave::noManager;
    auto manager = owned(xcb_get_selection_owner_reply(
        c->connection, xcb_get_selection_owner(c->connection, c->clipboardManager), nullptr));
    if (!manager || manager->owner == XCB_WINDOW_NONE)
        return ManagerSave::noManager;

    // A window of its own: the answer names it. Without a list of targets on the property the
    // manager saves every target the clipboard offers.
    const xcb_window_t window = xcb_generate_id(c->connection);
    xcb_create_window(c->connection, XCB_COPY_FROM_PARENT, window, c->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(c->connection, window, c->clipboardManager, c->saveTargets, c->property, XCB_CURRENT_TIME);
    xcb_flush(c->connection);
    xcb_atom_t answered = XCB_ATOM_NONE;
    const bool notified = c->waitFor(Clock::now() + limit, [&](xcb_generic_event_t *event) {
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
        if (notify->requestor != window || notify->selection != c->clipboardManager)
            return false;
        answered = notify->property;
        return true;
    });
    xcb_destroy_window(c->connection, window);
    xcb_flush(c->connection);
    if (!notified)
        return ManagerSave::noAnswer;
    return answered == XCB_ATOM_NONE ? ManagerSave::refused : ManagerSave::saved;
}

PasteboardContents X11SelectionReader::readNow(PasteboardSelection which, PasteboardWriting::ReadScope scope)
{
    Connection *connected = connection();
    if (!connected)
        return {};
    Connection &c = *connected;
    const xcb_atom_t selection = which == PasteboardSelection::primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : c.clipboard;

    PasteboardContents contents;
    auto owner = owned(xcb_get_selection_owner_reply(c.connection, xcb_get_selection_owner(c.connection, selection), nullptr));
    contents.hasOwner = owner && owner->owner != XCB_WINDOW_NONE;
    if (!contents.hasOwner)
        return contents;

    SelectionRead read(m_bounds, c.connection, c.root);
    PasteboardItem item;
    if (scope == PasteboardWriting::ReadScope::textOnly) {
        if (auto text = read.convert(c, selection, c.utf8String))
            item.append({QString::fromLatin1(plainTextType), *text});
    } else if (const auto list = read.convert(c, selection, c.targets)) {
        // One round of name look-ups for all the targets, then one conversion each.
        const std::vector<xcb_atom_t> targets = atomsIn(*list);
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t target : targets)
            cookies.push_back(xcb_get_atom_name(c.connection, target));
        // Each under its own name: what is put back offers them all again.
        std::vector<std::pair<xcb_atom_t, QByteArray>> dataTypes;
        for (size_t i = 0; i < targets.size(); ++i) {
            auto name = owned(xcb_get_atom_name_reply(c.connection, cookies[i], nullptr));
            if (!name)
                continue;
            const QByteArray typeName(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
            if (isDataType(typeName)
                && std::none_of(dataTypes.begin(), dataTypes.end(), [&](const auto &type) { return type.first == targets[i]; }))
                dataTypes.emplace_back(targets[i], typeName);
        }
        // One text, then PNG, then the rest: what matters most is read before time runs out on a
        // slow owner (the other texts are mostly the same words under other names; a large image is
        // encoded anew for every type asked for).
        const auto firstText = std::find_if(dataTypes.begin(), dataTypes.end(), [](const auto &type) { return isTextType(type.second); });
        const auto rank = [&](const auto &type) {
            if (firstText != dataTypes.end() && type.first == firstText->first)
                return 0;
            if (type.second == "image/png")
                return 1;
            return isTextType(type.second) ? 2 : 3;
        };
        std::stable_sort(dataTypes.begin(), dataTypes.end(), [&](const auto &a, const auto &b) { return rank(a) < rank(b); });
        for (const auto &[target, typeName] : dataTypes) {
            // An owner that let one request go unanswered is not asked again.
            if (read.timedOut() || read.overTime()) {
                contents.unread.append(QString::fromLatin1(typeName));
                continue;
            }
            if (auto data = read.convert(c, selection, target); data && !data->isEmpty())
                item.append({QString::fromLatin1(typeName), *data});
            else if (read.timedOut())
                contents.unread.append(QString::fromLatin1(typeName));
        }
    }
    if (read.timedOut() || read.overTime()) {
        contents.timedOut = true;
        Log::paste().notice(QStringLiteral("clipboard owner slow to answer: read %1 type(s) in time (time-out)%2")
                                .arg(item.size())
                                .arg(contents.unread.isEmpty() ? QString()
                                                               : QStringLiteral("; not read: ") + contents.unread.join(QStringLiteral(", "))));
    }
    if (!item.isEmpty())
        contents.items.append(item);
    return contents;
}

} // namespace murvane
