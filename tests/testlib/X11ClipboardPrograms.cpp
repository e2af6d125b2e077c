/*
 * Three small X11 clients for clipboard tests, each with its own Display connection and a worker
 * thread that the constructor starts and the destructor joins before closing the connection. After
 * construction, only the worker uses the connection. The test thread reads results through atomics
 * and through byte arrays guarded by a mutex. notify() answers a selection request and
 * takeProperty() reads and deletes an answer; these are the two halves of the selection exchange
 * that the owner, the manager and the paste target share.
 */
#include "testlib/X11ClipboardPrograms.h"

#include "Platform/X11/XlibIncludes.h"

#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace murvane::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int keyPressEvent = 2; // KeyPress, which the Xlib header wrapper takes away

Atom atom(Display *display, const char *name)
{
    // Creates the atom if it does not exist yet (only_if_exists is False), so names like
    // MANAGER_COPY always get a usable atom.
    return XInternAtom(display, name, xlib::False);
}

void notify(Display *display, const XSelectionRequestEvent &request, Atom property)
{
    // Sends the requestor a SelectionNotify; property 0 (None) tells it the conversion was
    // refused. The flush sends it at once instead of leaving it buffered until the worker's next
    // flushing call.
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    answer.property = property;
    XSendEvent(display, request.requestor, xlib::False, 0, reinterpret_cast<XEvent *>(&answer));
    XFlush(display);
}

// Takes the property's bytes off `window`, deleting it as a requestor that has read its answer.
QByteArray takeProperty(Display *display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Reads up to 1 << 24 units and deletes the property (the True argument). Deleting it is how a
    // requestor tells the owner it has read the answer.
    XGetWindowProperty(display, window, property, 0, 1 << 24, xlib::True, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    // Xlib returns format-32 items as longs, so the size is count * sizeof(long) there and count *
    // format / 8 otherwise. For example, 3 atoms with an 8-byte long give 24 bytes. If the call
    // fails, data stays null and count stays 0, which gives an empty array.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(count * (format == 32 ? sizeof(long) : format / 8)));
    if (data)
        XFree(data);
    return bytes;
}

} // namespace

// --- SlowClipboardOwner ---

SlowClipboardOwner::SlowClipboardOwner(QByteArray text, std::chrono::milliseconds delay, const QList<QByteArray> &types)
    : SlowClipboardOwner(
          [&] {
              // Each type gets the same text: types {UTF8_STRING, STRING} give two offers with
              // identical bytes.
              TypedData data;
              for (const QByteArray &type : types)
                  data.append({type, text});
              return data;
          }(),
          delay)
{
}

SlowClipboardOwner::SlowClipboardOwner(TypedData data, std::chrono::milliseconds delay)
    : m_data(std::move(data)), m_delay(delay), m_display(XOpenDisplay(nullptr))
{
    // Without a display, no window or thread is created, and take() returns false.
    if (!m_display)
        return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    // The thread starts last so that serve() sees m_window already set.
    m_thread = std::thread([this] { serve(); });
}

SlowClipboardOwner::~SlowClipboardOwner()
{
    // serve() checks m_stop only between passes, and each pending request sleeps m_delay first, so
    // the join can wait that long for every queued request.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        XCloseDisplay(m_display);
}

bool SlowClipboardOwner::take()
{
    if (!m_display)
        return false;
    // This only sets a flag; serve() makes the ownership call on its own connection. serve()
    // clears the flag after recording m_holds, which is why the wait checks both.
    m_takeAgain = true;
    // Returns false after 5 s, or when the server reported a different owner.
    return QTest::qWaitFor([this] { return !m_takeAgain && m_holds; }, 5000);
}

void SlowClipboardOwner::serve()
{
    const Atom clipboard = atom(m_display, "CLIPBOARD");
    const Atom targets = atom(m_display, "TARGETS");
    std::vector<std::pair<Atom, QByteArray>> offers;
    // Atoms are interned once, on the worker's connection, so each request is matched by comparing
    // numbers.
    for (const auto &[type, bytes] : m_data)
        offers.emplace_back(atom(m_display, type.constData()), bytes);
    while (!m_stop) {
        if (m_takeAgain) {
            XSetSelectionOwner(m_display, clipboard, m_window, CurrentTime);
            XSync(m_display, xlib::False);
            // Reading the owner back after XSync confirms the server took the claim. A later
            // SelectionClear sets m_holds back to false.
            m_holds = XGetSelectionOwner(m_display, clipboard) == m_window;
            m_takeAgain = false;
        }
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionClear)
                m_holds = false;
            if (event.type != SelectionRequest)
                continue;
            // The delay comes before every request, TARGETS included, and blocks the loop, so each
            // request queued behind it waits its own full delay.
            std::this_thread::sleep_for(m_delay);
            const XSelectionRequestEvent &request = event.xselectionrequest;
            Atom property = request.property;
            const auto offer = std::find_if(offers.begin(), offers.end(), [&](const auto &o) { return o.first == request.target; });
            // TARGETS lists itself first and then every offered type, as 32-bit atoms.
            if (request.target == targets) {
                std::vector<Atom> offered{targets};
                for (const auto &each : offers)
                    offered.push_back(each.first);
                XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(offered.data()), int(offered.size()));
            } else if (offer != offers.end()) {
                XChangeProperty(m_display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(offer->second.constData()), int(offer->second.size()));
            } else {
                // A target it does not offer is refused by answering with property None.
                property = 0;
            }
            notify(m_display, request, property);
        }
        // Polling with a short sleep, instead of blocking in XNextEvent, lets the loop notice
        // m_stop and m_takeAgain.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// --- TakeOverClipboardManager ---

TakeOverClipboardManager::TakeOverClipboardManager(std::chrono::milliseconds delay)
    : m_delay(delay), m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        return;
    int errorBase = 0;
    // Without the XFixes extension, no window or thread is created.
    if (!XFixesQueryExtension(m_display, &m_fixesEvent, &errorBase))
        return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    // Asks for an event whenever CLIPBOARD changes owner, including its own takeovers, which run()
    // filters out.
    XFixesSelectSelectionInput(m_display, m_window, atom(m_display, "CLIPBOARD"), XFixesSetSelectionOwnerNotifyMask);
    XSync(m_display, xlib::False);
    m_thread = std::thread([this] { run(); });
}

TakeOverClipboardManager::~TakeOverClipboardManager()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        XCloseDisplay(m_display);
}

QList<QByteArray> TakeOverClipboardManager::taken() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy under the lock, because takeOver() appends on the worker thread.
    return m_taken;
}

void TakeOverClipboardManager::run()
{
    const Atom targets = atom(m_display, "TARGETS");
    const Atom utf8 = atom(m_display, "UTF8_STRING");
    std::optional<Clock::time_point> takeAt;
    while (!m_stop) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == m_fixesEvent + XFixesSelectionNotify) {
                const auto *changed = reinterpret_cast<XFixesSelectionNotifyEvent *>(&event);
                // Owner 0 means the clipboard was dropped, and m_window means its own takeover.
                // Any other owner restarts the timer, so another new owner within m_delay pushes
                // the read back.
                if (changed->owner != 0 && changed->owner != m_window)
                    takeAt = Clock::now() + m_delay;
                continue;
            }
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent &request = event.xselectionrequest;
            Atom property = request.property;
            QByteArray text;
            {
                std::lock_guard lock(m_mutex);
                // m_text is guarded by m_mutex, the same as m_taken.
                text = m_text;
            }
            if (request.target == targets) {
                // Serves only TARGETS and UTF8_STRING, whatever types the previous owner offered.
                const Atom offered[] = {targets, utf8};
                XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(offered), 2);
            } else if (request.target == utf8) {
                XChangeProperty(m_display, request.requestor, property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()));
            } else {
                property = 0;
            }
            notify(m_display, request, property);
        }
        // The takeover runs on this thread after the queue is drained, and blocks the thread for
        // up to 3 s while it waits for the owner's answer.
        if (takeAt && Clock::now() >= *takeAt) {
            takeAt.reset();
            takeOver();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TakeOverClipboardManager::takeOver()
{
    const Atom clipboard = atom(m_display, "CLIPBOARD");
    const Atom utf8 = atom(m_display, "UTF8_STRING");
    const Atom property = atom(m_display, "MANAGER_COPY");
    // Asks the current owner to write its UTF8_STRING text into MANAGER_COPY on this window.
    XConvertSelection(m_display, clipboard, utf8, property, m_window, CurrentTime);
    XFlush(m_display);
    // If no SelectionNotify arrives within 3 s, it gives up quietly: no text is stored and nothing
    // is counted.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        XEvent event;
        // Takes only SelectionNotify events for its window, leaving other events queued for run().
        // A refusal (property None) or empty text ends the takeover without owning the clipboard.
        if (XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event)) {
            if (event.xselection.property == 0)
                return;
            const QByteArray text = takeProperty(m_display, m_window, property);
            if (text.isEmpty())
                return;
            {
                std::lock_guard lock(m_mutex);
                m_text = text;
                m_taken.append(text);
            }
            // Claims CLIPBOARD only after the text is stored, so requests that run() handles
            // afterwards serve it. The XFixes event this causes names m_window and is ignored.
            XSetSelectionOwner(m_display, clipboard, m_window, CurrentTime);
            XSync(m_display, xlib::False);
            ++m_takeOvers;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// --- GivingUpPasteTarget ---

GivingUpPasteTarget::GivingUpPasteTarget(std::chrono::milliseconds before, std::chrono::milliseconds patience,
                                         AsksThrough through)
    : m_before(before), m_patience(patience), m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        return;
    if (through == AsksThrough::aSecondConnection) {
        // An unmapped window with no name nor _NET_WM_PID, as such programs read through.
        m_asker = XOpenDisplay(nullptr);
        // If the second connection fails, m_asker stays null and run() asks through the main
        // window.
        if (m_asker) {
            m_askerWindow = XCreateSimpleWindow(m_asker, DefaultRootWindow(m_asker), 0, 0, 1, 1, 0, 0, 0);
            XSync(m_asker, xlib::False);
        }
    }
    // This mapped, named window with input accepted is the one key events go to.
    // PropertyChangeMask is selected, but run() acts only on key presses and SelectionNotify.
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 100, 100, 300, 120, 0, 0, 0xffffff);
    XStoreName(m_display, m_window, "murvane-test-paste-target");
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = xlib::True;
    XSetWMHints(m_display, m_window, &hints);
    XSelectInput(m_display, m_window, KeyPressMask | PropertyChangeMask);
    XMapWindow(m_display, m_window);
    XSync(m_display, xlib::False);
    m_thread = std::thread([this] { run(); });
}

GivingUpPasteTarget::~GivingUpPasteTarget()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_asker)
        XCloseDisplay(m_asker);
    if (m_display)
        XCloseDisplay(m_display);
}

QByteArray GivingUpPasteTarget::pasted() const
{
    std::lock_guard lock(m_mutex);
    return m_pasted;
}

void GivingUpPasteTarget::run()
{
    // Asks, and reads answers, through the second connection when there is one, otherwise through
    // the main window.
    Display *const asker = m_asker ? m_asker : m_display;
    const Window askerWindow = m_asker ? m_askerWindow : m_window;
    const Atom clipboard = atom(asker, "CLIPBOARD");
    const Atom utf8 = atom(asker, "UTF8_STRING");
    const Atom property = atom(asker, "TARGET_PASTE");
    std::optional<Clock::time_point> askAt;
    std::optional<Clock::time_point> giveUpAt;
    while (!m_stop) {
        // Drains both connections; the display test in the loop skips a null m_asker.
        for (Display *display : {m_display, m_asker}) {
            while (display && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                // Keysym index 0 is the unshifted one, so Ctrl+Shift+V counts too. A chord starts
                // a paste only when none is scheduled or awaited, so chords during a paste are
                // neither counted nor acted on.
                if (event.type == keyPressEvent && (event.xkey.state & ControlMask)
                    && XLookupKeysym(&event.xkey, 0) == XK_v && !askAt && !giveUpAt) {
                    ++m_chords;
                    askAt = Clock::now() + m_before;
                } else if (event.type == SelectionNotify && giveUpAt) {
                    // In time: read (and so delete) the answer. Once given up, an answer is left unread.
                    giveUpAt.reset();
                    // Property None means the owner refused; m_pasted then keeps its earlier
                    // value.
                    if (event.xselection.property != 0) {
                        const QByteArray text = takeProperty(asker, askerWindow, property);
                        std::lock_guard lock(m_mutex);
                        m_pasted = text;
                    }
                    m_done = true;
                }
            }
        }
        if (askAt && Clock::now() >= *askAt) {
            askAt.reset();
            // The request goes out m_before after the chord, and patience runs from this moment.
            // With before 100 ms and patience 500 ms, the answer must arrive by about 600 ms after
            // the key.
            XConvertSelection(asker, clipboard, utf8, property, askerWindow, CurrentTime);
            XFlush(asker);
            giveUpAt = Clock::now() + m_patience;
        }
        // Once given up, giveUpAt is empty, so a late SelectionNotify fails the branch above and
        // the property stays on the window unread.
        if (giveUpAt && Clock::now() >= *giveUpAt) {
            giveUpAt.reset();
            m_done = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace murvane::test
