/*
 * Holds CLIPBOARD or PRIMARY for other X clients and answers their requests on a thread of its
 * own, with its own xcb connection and hidden window. serve merges the items into one list of
 * types, interns them into offers in a mutex-guarded slot and takes ownership. The server thread's
 * loop polls the socket and a wake pipe, answers requests, sends large data in INCR parts, and
 * tracks each data answer until the requestor deletes its property or a deadline passes. The
 * slot's ReadSeen callback is told, on the server thread, of each read, each unread or failed
 * answer and of losing the selection. Round trips made on other threads write to the wake pipe so
 * that events they pulled into xcb's queue still get handled.
 */
#include "Platform/X11/X11SelectionServer.h"

#include "Platform/X11/X11ClientProcess.h"
#include "Platform/X11/XcbConnection.h"

#include "Support/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace murvane {

namespace {

using Clock = X11SelectionServer::Clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T *reply)
{
    return Reply<T>(reply, &std::free);
}

// A requestor that stops taking the parts of a large answer is given up on after this.
constexpr auto partTimeout = std::chrono::seconds(5);
// A requestor that has not taken an answer by then never will: it gave up on it.
constexpr auto takeTimeout = std::chrono::seconds(30);

// One type as offered: the target asked for, the type its data is written with, the bytes.
struct Offer {
    // target is the atom asked for and type the atom written as the property's type; they differ
    // only for TEXT, which is answered as UTF8_STRING.
    xcb_atom_t target = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray bytes;
};

// What one selection holds while the server has it.
struct Held {
    // False means the slot is empty; answer treats requests for an empty slot as not ours.
    bool held = false;
    PasteboardItem item;
    std::vector<Offer> offers;
    X11SelectionServer::ReadSeen reads;
};

// A large answer on its way in parts: each part goes once the requestor deleted the last.
struct Transfer {
    xcb_window_t requestor = 0;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray bytes;
    // Bytes already written; the next part starts here.
    qsizetype sent = 0;
    // Pushed forward by partTimeout after each part; past it, run drops the transfer.
    Clock::time_point deadline;
};

// An answer written to a requestor's property, counted as read once the requestor deletes it.
struct Awaited {
    xcb_window_t requestor = 0;
    xcb_atom_t property = XCB_ATOM_NONE;
    Clock::time_point at; // when the request reached us
    X11SelectionServer::ReadSeen reads;
    // takeTimeout after the answer was queued; past it, run reports the answer as not taken.
    Clock::time_point deadline;
    std::optional<qint64> process; // the requestor's
};

bool isUtf8TextName(const QString &name)
{
    // Names whose bytes are taken as UTF-8 text, to serve again under X's UTF8_STRING and TEXT.
    return name == QLatin1String("UTF8_STRING") || name.compare(QLatin1String("text/plain;charset=utf-8"), Qt::CaseInsensitive) == 0
        || name == QLatin1String("text/plain");
}

} // namespace

struct X11SelectionServer::Server {
    xcb_connection_t *c = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0, targets = 0, multiple = 0, atomPair = 0, incr = 0, utf8String = 0, text = 0;
    // Largest part, in bytes, written in one request; larger answers go by INCR.
    std::uint32_t maxPart = 0;
    // wake[0] is polled by run, wake[1] is written by wakeUp from any thread.
    int wake[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Guards held only; transfers and awaited are touched by the server thread alone.
    mutable std::mutex mutex;
    // Index 0 is CLIPBOARD, 1 is PRIMARY, in every method here.
    Held held[2];
    // Server thread only.
    std::vector<Transfer> transfers;
    std::vector<Awaited> awaited;

    ~Server()
    {
        // The thread is stopped and joined before the pipe and connection it uses are closed.
        if (thread.joinable()) {
            stopping = true;
            wakeUp();
            thread.join();
        }
        for (int end : wake) {
            if (end >= 0)
                ::close(end);
        }
        if (c)
            xcb_disconnect(c); // the server lets go of whatever the window holds
    }

    bool open(const QByteArray &displayName)
    {
        xcb_window_t root = 0;
        c = XcbConnection::open(displayName, &root);
        if (!c
            || !XcbConnection::internAtoms(c, {{"CLIPBOARD", &clipboard}, {"TARGETS", &targets}, {"MULTIPLE", &multiple},
                                               {"ATOM_PAIR", &atomPair}, {"INCR", &incr}, {"UTF8_STRING", &utf8String},
                                               {"TEXT", &text}}))
            return false;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // As Qt reckons it: a part well inside the largest request the server takes.
        const std::uint32_t longest = xcb_get_maximum_request_length(c);
        // The maximum request length is in 4-byte units: 65535 units gives 65535*4-100 = 262040
        // bytes; anything above 65536 units is capped at 262144-100 = 262044.
        maxPart = (longest > 65536 ? 65536 * 4 : longest * 4) - 100;
        // Non-blocking, so the drain loop in run stops when the pipe is empty and wakeUp never
        // blocks.
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        // Started last, once the window and all atoms exist.
        thread = std::thread([this] { run(); });
        return true;
    }

    xcb_atom_t atomOf(PasteboardSelection selection) const
    {
        return selection == PasteboardSelection::primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : clipboard;
    }

    // After a round trip made on another thread: what it read off the socket waits in the queue.
    void wakeUp() const
    {
        const char byte = 1;
        // A failed write is ignored: it fails only when the pipe is full, and a full pipe already
        // wakes the poll.
        [[maybe_unused]] const ssize_t written = ::write(wake[1], &byte, 1);
    }

    bool ownerIsUs(xcb_atom_t selection) const
    {
        // A round trip on the calling thread can read events off the socket into xcb's queue,
        // where poll no longer sees them; wakeUp makes run drain that queue.
        auto owner = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        wakeUp();
        return owner && owner->owner == window;
    }

    std::vector<Offer> offersFor(const PasteboardItem &item) const
    {
        // Every intern request is sent before any reply is waited for.
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const auto &[type, bytes] : item) {
            const QByteArray name = type.toLatin1();
            cookies.push_back(xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()));
        }
        std::vector<Offer> offers;
        std::optional<QByteArray> utf8Text;
        for (size_t i = 0; i < cookies.size(); ++i) {
            auto reply = owned(xcb_intern_atom_reply(c, cookies[i], nullptr));
            // A type whose atom cannot be interned is left out of the offers.
            if (!reply)
                continue;
            const auto &[type, bytes] = item.at(qsizetype(i));
            offers.push_back({reply->atom, reply->atom, bytes});
            // Only the first UTF-8 text type supplies the bytes for UTF8_STRING and TEXT.
            if (!utf8Text && isUtf8TextName(type))
                utf8Text = bytes;
        }
        const auto offered = [&](xcb_atom_t target) {
            return std::any_of(offers.begin(), offers.end(), [&](const Offer &offer) { return offer.target == target; });
        };
        // Plain X clients ask for text by X's own names only.
        if (utf8Text && !offered(utf8String))
            offers.push_back({utf8String, utf8String, *utf8Text});
        // For example, an item holding only "text/plain" gains a UTF8_STRING and a TEXT target,
        // both with its bytes and type UTF8_STRING.
        if (utf8Text && !offered(text))
            offers.push_back({text, utf8String, *utf8Text});
        return offers;
    }

    void run()
    {
        // Order: handle queued events, check for stop, wait until the nearest deadline, drain the
        // pipe, then expire what is overdue.
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                handle(event);
                std::free(event);
            }
            if (stopping || xcb_connection_has_error(c))
                return;
            // -1 makes poll wait without limit when no transfer or answer is pending.
            int timeout = -1;
            std::optional<Clock::time_point> first;
            for (const Transfer &transfer : transfers)
                first = std::min(first.value_or(transfer.deadline), transfer.deadline);
            for (const Awaited &answer : awaited)
                first = std::min(first.value_or(answer.deadline), answer.deadline);
            // A deadline already passed gives 0, so poll returns at once and the expiry below
            // runs.
            if (first)
                timeout = int(std::max<long long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*first - Clock::now()).count()));
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake[0], POLLIN, 0}};
            ::poll(fds, 2, timeout);
            char bytes[64];
            // Emptied fully so the next poll does not return for an old wake-up.
            while (::read(wake[0], bytes, sizeof bytes) > 0) {
            }
            const auto now = Clock::now();
            // An overdue transfer is dropped; its window is unwatched only if nothing else waits
            // on it.
            for (auto transfer = transfers.begin(); transfer != transfers.end();) {
                if (transfer->deadline <= now) {
                    Log::paste().notice(QStringLiteral("clipboard: a program stopped taking a large answer; given up"));
                    const xcb_window_t requestor = transfer->requestor;
                    transfer = transfers.erase(transfer);
                    stopWatching(requestor);
                } else {
                    ++transfer;
                }
            }
            for (auto answer = awaited.begin(); answer != awaited.end();) {
                if (answer->deadline <= now) {
                    // Moved out before erasing, since erase destroys the element the callback
                    // needs.
                    const Awaited left = std::move(*answer);
                    answer = awaited.erase(answer);
                    stopWatching(left.requestor);
                    left.reads(Read{left.requestor, left.at, false});
                } else {
                    ++answer;
                }
            }
        }
    }

    void handle(xcb_generic_event_t *event)
    {
        // Masking 0x7f clears the flag set on events sent by other clients, so those are handled
        // like the server's own.
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t *>(event), Clock::now());
            return;
        case XCB_SELECTION_CLEAR: {
            const auto *clear = reinterpret_cast<xcb_selection_clear_event_t *>(event);
            // A clear from before a later take-over of ours is no loss.
            if (clear->owner != window || ownerIsUs(clear->selection))
                return;
            // Losing the selection empties the slot; the callback is taken out under the lock and
            // called after it is released.
            const int index = clear->selection == XCB_ATOM_PRIMARY ? 1 : 0;
            ReadSeen reads;
            {
                std::lock_guard lock(mutex);
                reads = std::move(held[index].reads);
                held[index] = {};
            }
            // The loss is told with requestor 0 and the last flag set.
            if (reads)
                reads(Read{0, Clock::now(), false, true});
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // A deletion may belong to a transfer, an awaited answer or neither; each call acts
            // only on a matching entry.
            if (notify->state == XCB_PROPERTY_DELETE) {
                sendNextPart(notify->window, notify->atom);
                taken(notify->window, notify->atom);
            }
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
            // A destroyed requestor's transfers are dropped without a report.
            std::erase_if(transfers, [&](const Transfer &t) { return t.requestor == destroyed->window; });
            // Gone without deleting the property: it never read the answer.
            std::vector<Awaited> gone;
            std::erase_if(awaited, [&](Awaited &answer) {
                if (answer.requestor != destroyed->window)
                    return false;
                gone.push_back(std::move(answer));
                return true;
            });
            for (const Awaited &answer : gone)
                answer.reads(Read{answer.requestor, answer.at, false});
            return;
        }
        default:
            return; // errors of requests whose answer nobody waits for, among them
        }
    }

    // Writes `bytes` to the requestor's property, in parts when too large for one request.
    // False when the requestor's window is gone.
    bool write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
               const QByteArray &bytes)
    {
        // Checked, so an error for a destroyed requestor comes back here as false instead of as an
        // event.
        if (bytes.size() <= qsizetype(maxPart)) {
            // Units count items of the format: a TARGETS list of 5 atoms is 20 bytes at format 32,
            // so 5 units.
            const std::uint32_t units = std::uint32_t(bytes.size()) / (format / 8);
            auto error = owned(xcb_request_check(
                c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, requestor, property, type, format, units,
                                               bytes.constData())));
            return !error;
        }
        // Watched before the INCR property is written, so the requestor's deletion that asks for
        // the first part cannot be missed.
        watch(requestor);
        // The INCR property carries the total size as one 32-bit value.
        const std::uint32_t size = std::uint32_t(bytes.size());
        auto error = owned(xcb_request_check(
            c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, requestor, property, incr, 32, 1, &size)));
        if (error)
            return false;
        // No part is sent yet: sendNextPart writes the first when the requestor deletes the INCR
        // property.
        transfers.push_back({requestor, property, type, bytes, 0, Clock::now() + partTimeout});
        return true;
    }

    void sendNextPart(xcb_window_t requestor, xcb_atom_t property)
    {
        const auto transfer = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer &t) {
            return t.requestor == requestor && t.property == property;
        });
        if (transfer == transfers.end())
            return;
        // For 600000 bytes with maxPart 262040 the parts are 262040, 262040, 75920 and then an
        // empty one.
        const qsizetype part = std::min<qsizetype>(transfer->bytes.size() - transfer->sent, maxPart);
        // The last part is an empty one.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, transfer->type, 8, std::uint32_t(part),
                            transfer->bytes.constData() + transfer->sent);
        xcb_flush(c);
        transfer->sent += part;
        transfer->deadline = Clock::now() + partTimeout;
        // The empty part ends the transfer.
        if (part == 0) {
            transfers.erase(transfer);
            stopWatching(requestor);
        }
    }

    // Its property changes (a deletion takes an answer or asks for the next part) and its end.
    void watch(xcb_window_t requestor)
    {
        // STRUCTURE_NOTIFY brings the DestroyNotify that handle uses to drop a vanished requestor.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
    }

    // The requestor deleted `property`: the answer waiting there was read.
    void taken(xcb_window_t requestor, xcb_atom_t property)
    {
        const auto answer = std::find_if(awaited.begin(), awaited.end(), [&](const Awaited &a) {
            return a.requestor == requestor && a.property == property;
        });
        if (answer == awaited.end())
            return;
        const Awaited read = std::move(*answer);
        awaited.erase(answer);
        stopWatching(requestor);
        read.reads(Read{read.requestor, read.at, true, false, read.process});
    }

    void stopWatching(xcb_window_t requestor)
    {
        // Another transfer or answer on the same window keeps it watched.
        if (std::any_of(transfers.begin(), transfers.end(), [&](const Transfer &t) { return t.requestor == requestor; })
            || std::any_of(awaited.begin(), awaited.end(), [&](const Awaited &a) { return a.requestor == requestor; }))
            return;
        const std::uint32_t none = 0;
        xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &none);
        xcb_flush(c);
    }

    // One conversion into the requestor's property; false when there is no such type or the
    // requestor is gone.
    bool convert(const std::vector<Offer> &offers, xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property)
    {
        // TARGETS lists TARGETS and MULTIPLE first, then every offered target.
        if (target == targets) {
            std::vector<xcb_atom_t> list{targets, multiple};
            for (const Offer &offer : offers)
                list.push_back(offer.target);
            return write(requestor, property, XCB_ATOM_ATOM, 32,
                         QByteArray(reinterpret_cast<const char *>(list.data()), qsizetype(list.size() * sizeof(xcb_atom_t))));
        }
        const auto offer = std::find_if(offers.begin(), offers.end(), [&](const Offer &o) { return o.target == target; });
        // Offered data is always written with format 8.
        return offer != offers.end() && write(requestor, property, offer->type, 8, offer->bytes);
    }

    void answer(const xcb_selection_request_event_t &request, Clock::time_point at)
    {
        std::vector<Offer> offers;
        ReadSeen reads;
        bool ours = false;
        // A request for another window or selection leaves ours false and is refused.
        if (request.owner == window && (request.selection == clipboard || request.selection == XCB_ATOM_PRIMARY)) {
            std::lock_guard lock(mutex);
            // Copies taken under the lock, since serve on another thread may replace the slot
            // meanwhile.
            const Held &selection = held[request.selection == XCB_ATOM_PRIMARY ? 1 : 0];
            ours = selection.held;
            offers = selection.offers;
            reads = selection.reads;
        }
        // Clients from before ICCCM 2 name no property: the target's name is used.
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        // A data answer counts once the requestor deletes it: its deletion is watched from before
        // it is written.
        const bool watched = ours && reads && request.target != targets;
        // TARGETS answers are not counted as reads, so they are not watched.
        if (watched)
            watch(request.requestor);
        bool done = false;
        bool dataRead = false;
        // MULTIPLE needs a property holding the pairs; without one it is refused.
        if (ours && request.target == multiple && request.property != XCB_ATOM_NONE) {
            // Pairs of (target, property); a pair that cannot be converted gets no property.
            auto pairs = owned(xcb_get_property_reply(
                c, xcb_get_property(c, 0, request.requestor, property, atomPair, 0, 1 << 16), nullptr));
            // Anything other than a 32-bit list leaves done false and refuses the request.
            if (pairs && pairs->format == 32) {
                auto *atoms = static_cast<xcb_atom_t *>(xcb_get_property_value(pairs.get()));
                const int count = xcb_get_property_value_length(pairs.get()) / int(sizeof(xcb_atom_t));
                done = true;
                // i + 1 < count ignores a trailing odd atom: 5 atoms make two pairs.
                for (int i = 0; i + 1 < count; i += 2) {
                    if (convert(offers, request.requestor, atoms[i], atoms[i + 1]))
                        dataRead = dataRead || atoms[i] != targets;
                    else
                        atoms[i + 1] = XCB_ATOM_NONE;
                }
                // The pairs are written back with failed properties set to None, so the requestor
                // sees which conversions failed.
                done = write(request.requestor, property, atomPair, 32,
                             QByteArray(reinterpret_cast<const char *>(atoms), qsizetype(count) * 4));
            }
        } else if (ours) {
            done = convert(offers, request.requestor, request.target, property);
            dataRead = done && request.target != targets;
        }
        // The requestor is always notified, with None when nothing was written.
        XcbConnection::notifySelection(c, request, done ? property : xcb_atom_t(XCB_ATOM_NONE));
        // A data request that failed on a window gone meanwhile: the program asked, and got nothing.
        const bool asked = ours && request.target != targets
            && std::any_of(offers.begin(), offers.end(), [&](const Offer &o) { return o.target == request.target; });
        // The window stays watched; taken, a destroy or takeTimeout settles this answer later.
        if (reads && dataRead) {
            // Asked while the requestor still waits for its answer: its client is connected. A
            // program may read on a connection other than its window's.
            const std::optional<qint64> process = X11ClientProcess::of(c, request.requestor);
            awaited.push_back({request.requestor, property, at, reads, Clock::now() + takeTimeout, process});
            return;
        }
        // Watching ends here for every request not left awaiting.
        if (watched)
            stopWatching(request.requestor);
        // A type that is offered but could not be written is told as unread at once.
        if (reads && asked && !done)
            reads(Read{request.requestor, at, false});
    }
};

X11SelectionServer::X11SelectionServer(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

// Destroying the Server joins its thread before the connection closes.
X11SelectionServer::~X11SelectionServer() = default;

X11SelectionServer::Server *X11SelectionServer::server() const
{
    if (!m_server) {
        // Built on first use; when opening fails, m_server stays null and the next call tries
        // again.
        auto server = std::make_unique<Server>();
        if (!server->open(m_displayName)) {
            Log::paste().error(QStringLiteral("clipboard: cannot reach the X display to hold the clipboard"));
            return nullptr;
        }
        m_server = std::move(server);
    }
    return m_server.get();
}

bool X11SelectionServer::serve(PasteboardSelection selection, const QList<PasteboardItem> &items, ReadSeen reads)
{
    Server *s = server();
    if (!s || items.isEmpty())
        return false;
    PasteboardItem item;
    // The first item that has a type wins: if two items both carry text/plain, the first one's
    // bytes are served.
    for (const PasteboardItem &each : items) {
        for (const auto &[type, bytes] : each) {
            if (std::none_of(item.begin(), item.end(), [&](const auto &kept) { return kept.first == type; }))
                item.append({type, bytes});
        }
    }
    std::vector<Offer> offers = s->offersFor(item);
    const int index = selection == PasteboardSelection::primary ? 1 : 0;
    {
        std::lock_guard lock(s->mutex);
        // Filled in before ownership is taken, so a request arriving at once finds the data.
        s->held[index] = {true, item, std::move(offers), std::move(reads)};
    }
    const xcb_atom_t atom = s->atomOf(selection);
    xcb_set_selection_owner(s->c, s->window, atom, XCB_CURRENT_TIME);
    // A round trip confirms ownership; if another client holds it, the slot is emptied and false
    // returned.
    if (s->ownerIsUs(atom))
        return true;
    std::lock_guard lock(s->mutex);
    s->held[index] = {};
    return false;
}

void X11SelectionServer::release(PasteboardSelection selection)
{
    Server *s = m_server.get();
    if (!s)
        return;
    const int index = selection == PasteboardSelection::primary ? 1 : 0;
    const xcb_atom_t atom = s->atomOf(selection);
    // Forgotten first: letting go ourselves is no take-over to tell of.
    {
        std::lock_guard lock(s->mutex);
        s->held[index] = {};
    }
    // Given up only while still ours, so another client's later ownership is left alone.
    if (s->ownerIsUs(atom)) {
        xcb_set_selection_owner(s->c, XCB_NONE, atom, XCB_CURRENT_TIME);
        xcb_flush(s->c);
    }
}

bool X11SelectionServer::holds(PasteboardSelection selection) const
{
    Server *s = m_server.get();
    if (!s)
        return false;
    {
        std::lock_guard lock(s->mutex);
        // The slot is checked under the lock, while the round trip is made after releasing it.
        if (!s->held[selection == PasteboardSelection::primary ? 1 : 0].held)
            return false;
    }
    return s->ownerIsUs(s->atomOf(selection));
}

PasteboardItem X11SelectionServer::served(PasteboardSelection selection) const
{
    Server *s = m_server.get();
    if (!s)
        return {};
    std::lock_guard lock(s->mutex);
    const Held &held = s->held[selection == PasteboardSelection::primary ? 1 : 0];
    // A copy taken under the lock; an empty item when nothing is held.
    return held.held ? held.item : PasteboardItem{};
}

std::optional<qint64> X11SelectionServer::processOf(std::uint32_t window) const
{
    Server *s = m_server.get();
    if (!s)
        return std::nullopt;
    const std::optional<qint64> process = X11ClientProcess::of(s->c, window);
    // The lookup makes a round trip on this thread, so the server thread is woken to handle what
    // it queued.
    s->wakeUp();
    return process;
}

std::uint32_t X11SelectionServer::window() const
{
    // 0 until the server has been opened.
    return m_server ? m_server->window : 0;
}

} // namespace murvane
