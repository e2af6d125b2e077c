#include "Platform/AtSpi/AtSpiFocusedTextReader.h"

#include "Support/Log.h"
#include "Support/MainThread.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <atspi/atspi.h>

namespace murvane {

namespace {

constexpr const char *focusEvent = "object:state-changed:focused";
// How far the search for an application's focused element goes when no focus event told us.
constexpr int focusSearchLimit = 400;

struct GErrorSink {
    GError *error = nullptr;
    ~GErrorSink()
    {
        if (error)
            g_error_free(error);
    }
    GError **out() { return &error; }
    explicit operator bool() const { return error != nullptr; }
};

bool hasState(AtspiAccessible *accessible, AtspiStateType state)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    if (!states)
        return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

// Calls `visit` with each child of `node` (a reference it must not keep) until it returns true.
template <typename Visit>
bool anyChild(AtspiAccessible *node, Visit visit)
{
    GErrorSink countError;
    const gint count = atspi_accessible_get_child_count(node, countError.out());
    for (gint i = 0; !countError && i < count; ++i) {
        GErrorSink childError;
        AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, childError.out());
        if (!child)
            continue;
        const bool done = visit(child);
        g_object_unref(child);
        if (done)
            return true;
    }
    return false;
}

// The focused element at or below `node`, visiting at most `budget` elements; a new reference.
AtspiAccessible *focusedBelow(AtspiAccessible *node, int &budget)
{
    if (--budget < 0)
        return nullptr;
    if (hasState(node, ATSPI_STATE_FOCUSED))
        return ATSPI_ACCESSIBLE(g_object_ref(node));
    AtspiAccessible *found = nullptr;
    anyChild(node, [&](AtspiAccessible *child) { return budget <= 0 || (found = focusedBelow(child, budget)); });
    return found;
}

} // namespace

// libatspi's one thread for the process. Everything inside runs on it, except `started`,
// `listening` and `post`. Never destroyed: libatspi's own state outlives any reader.
struct AtSpiFocusedTextReader::Worker {
    GMainContext *context = g_main_context_new();
    std::atomic<bool> started{false};
    std::atomic<bool> listening{false};

    AtspiEventListener *listener = nullptr;
    // libatspi's connection to the accessibility bus (a reference of ours) while it is followed.
    DBusConnection *bus = nullptr;
    // The element that last gained focus in each process.
    std::unordered_map<qint64, AtspiAccessible *> focused;
    // Applications heard from outside the desktop's list (a reference each).
    std::unordered_set<AtspiApplication *> applications;
    // The processes whose last focused element is a password field: read from any thread.
    mutable std::mutex passwordMutex;
    std::unordered_set<qint64> passwordFocused;

    static Worker &shared(std::chrono::milliseconds callTimeout);

    // Any thread: runs `job` on the accessibility thread, in its loop. (g_main_context_invoke
    // would run it right here whenever the loop does not hold the context at that moment.)
    void post(std::function<void()> job);

    void run(std::chrono::milliseconds callTimeout);
    bool takeOverBus();
    void keepConnectionsHere();
    void busLost();
    static void onEvent(AtspiEvent *event, void *self);
    void focusGained(AtspiAccessible *source);
    AtspiAccessible *focusedElement(qint64 pid);
    AtspiAccessible *searchFocusedElement(qint64 pid);
    std::optional<QString> read(qint64 pid);
};

AtSpiFocusedTextReader::Worker &AtSpiFocusedTextReader::Worker::shared(std::chrono::milliseconds callTimeout)
{
    static Worker *worker = [callTimeout] {
        auto *created = new Worker;
        // Reaching the bus may take a while; nobody waits for it.
        std::thread([created, callTimeout] { created->run(callTimeout); }).detach();
        return created;
    }();
    return *worker;
}

void AtSpiFocusedTextReader::Worker::post(std::function<void()> job)
{
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()> *>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

void AtSpiFocusedTextReader::Worker::run(std::chrono::milliseconds callTimeout)
{
    const auto begin = std::chrono::steady_clock::now();
    g_main_context_push_thread_default(context);
    if (atspi_get_a11y_bus() != nullptr && takeOverBus()) {
        bus = dbus_connection_ref(atspi_get_a11y_bus());
        const int timeout = int(callTimeout.count());
        atspi_set_timeout(timeout, timeout * 2);
        listener = atspi_event_listener_new(&Worker::onEvent, this, nullptr);
        GErrorSink error;
        listening = atspi_event_listener_register(listener, focusEvent, error.out()) && !error;
    }
    if (!listening)
        Log::paste().notice(QStringLiteral("accessibility bus unavailable: focused text cannot be read"));
    else if (std::chrono::steady_clock::now() - begin > callTimeout * 4)
        Log::paste().notice(QStringLiteral("accessibility bus slow to answer: focus tracking starts late"));
    started = true;
    // Reads asked for meanwhile are queued on the context and run from here on.
    for (;;) {
        g_main_context_iteration(context, TRUE);
        // The bus's going away wakes the loop: its connection reads the hang-up.
        if (listening && !dbus_connection_get_is_connected(bus))
            busLost();
        if (listening)
            keepConnectionsHere();
    }
}

// The accessibility bus is gone (its daemon ended; the launcher starts no other, and libatspi
// never joins another): no focus event will come, nothing recorded can be confirmed or corrected.
// A password record kept now would withhold every take into that application for good, with a
// reason that stops being true as soon as the user moves to another field, so it goes: from here
// the app knows as little as on a desktop without the bus, and pastes as it does there.
void AtSpiFocusedTextReader::Worker::busLost()
{
    listening = false;
    QStringList dropped;
    {
        std::lock_guard lock(passwordMutex);
        for (const qint64 pid : passwordFocused)
            dropped.append(QString::number(pid));
        passwordFocused.clear();
    }
    for (auto &[pid, element] : focused)
        g_object_unref(element);
    focused.clear();
    Log::paste().notice(QStringLiteral("accessibility bus gone: focused text cannot be read, and no field is known "
                                       "to be a password field any more%1")
                            .arg(dropped.isEmpty() ? QString()
                                                   : QStringLiteral(" (was: pid %1)").arg(dropped.join(QStringLiteral(", ")))));
}

// libatspi opens a direct connection to each application that offers one (GTK's do) and hands it
// to the default main context, whatever atspi_set_main_context said. A Qt main thread with GLib's
// loop would dispatch it while this thread calls over it (the app and the tests run without it,
// QT_NO_GLIB, so it waits there untouched). Such a connection appears only while this thread
// dispatches the bus, so each turn of the loop moves any new one here.
void AtSpiFocusedTextReader::Worker::keepConnectionsHere()
{
    DBusConnection *bus = atspi_get_a11y_bus();
    const auto keep = [&](AtspiApplication *application) {
        if (application && application->bus && application->bus != bus)
            atspi_dbus_connection_setup_with_g_main(application->bus, context);
    };
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop && desktop->children) {
        for (guint i = 0; i < desktop->children->len; ++i)
            keep(static_cast<AtspiAccessible *>(g_ptr_array_index(desktop->children, i))->parent.app);
    }
    if (desktop)
        g_object_unref(desktop);
    for (auto it = applications.begin(); it != applications.end();) {
        if ((*it)->bus) {
            keep(*it);
            ++it;
        } else { // gone away
            g_object_unref(*it);
            it = applications.erase(it);
        }
    }
}

// atspi_init hands the bus to the process's default main context, which the Qt main thread runs
// (and owns for good, so it cannot be held off): that thread would run libatspi's handlers
// alongside this one. The bus moves to our context straight after; what was already queued on it
// (the bus's greeting) is drained first, so the main thread finds nothing to dispatch meanwhile.
bool AtSpiFocusedTextReader::Worker::takeOverBus()
{
    DBusConnection *bus = atspi_get_a11y_bus();
    while (dbus_connection_dispatch(bus) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    const bool initialised = atspi_init() <= 1;
    atspi_set_main_context(context);
    return initialised;
}

void AtSpiFocusedTextReader::Worker::onEvent(AtspiEvent *event, void *self)
{
    // detail1 is 1 when the element gained focus, 0 when it lost it; a loss keeps the record,
    // as the application's focused element stays what it was while another app is in front.
    auto *worker = static_cast<Worker *>(self);
    if (AtspiApplication *application = event->source ? event->source->parent.app : nullptr;
        application && worker->applications.insert(application).second)
        g_object_ref(application);
    if (event->source && event->detail1 == 1)
        worker->focusGained(event->source);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtSpiFocusedTextReader::Worker::focusGained(AtspiAccessible *source)
{
    GErrorSink error;
    const guint pid = atspi_accessible_get_process_id(source, error.out());
    if (error || pid == 0)
        return;
    AtspiAccessible *&slot = focused[qint64(pid)];
    if (slot)
        g_object_unref(slot);
    slot = ATSPI_ACCESSIBLE(g_object_ref(source));
    // Known at once when a paste is about to go there: nothing is pasted into a password field.
    GErrorSink roleError;
    const bool password = atspi_accessible_get_role(source, roleError.out()) == ATSPI_ROLE_PASSWORD_TEXT && !roleError;
    std::lock_guard lock(passwordMutex);
    if (password)
        passwordFocused.insert(qint64(pid));
    else
        passwordFocused.erase(qint64(pid));
}

AtspiAccessible *AtSpiFocusedTextReader::Worker::focusedElement(qint64 pid)
{
    if (const auto found = focused.find(pid); found != focused.end())
        return found->second;
    AtspiAccessible *element = searchFocusedElement(pid);
    if (element)
        focused[pid] = element;
    return element;
}

// The focused element of the application's active window, for one that gave us no focus event.
AtspiAccessible *AtSpiFocusedTextReader::Worker::searchFocusedElement(qint64 pid)
{
    if (pid <= 0)
        return nullptr;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiAccessible *result = nullptr;
    anyChild(desktop, [&](AtspiAccessible *application) {
        GErrorSink pidError;
        if (atspi_accessible_get_process_id(application, pidError.out()) != guint(pid) || pidError)
            return false;
        anyChild(application, [&](AtspiAccessible *window) {
            int budget = focusSearchLimit;
            if (hasState(window, ATSPI_STATE_ACTIVE))
                result = focusedBelow(window, budget);
            return result != nullptr;
        });
        return true;
    });
    g_object_unref(desktop);
    return result;
}

std::optional<QString> AtSpiFocusedTextReader::Worker::read(qint64 pid)
{
    AtspiAccessible *accessible = focusedElement(pid);
    if (!accessible)
        return std::nullopt;

    GErrorSink roleError;
    const AtspiRole role = atspi_accessible_get_role(accessible, roleError.out());
    if (roleError || role == ATSPI_ROLE_PASSWORD_TEXT)
        return std::nullopt;
    if (hasState(accessible, ATSPI_STATE_DEFUNCT)) {
        g_object_unref(accessible);
        focused.erase(pid);
        return std::nullopt;
    }

    AtspiText *text = atspi_accessible_get_text_iface(accessible);
    if (!text)
        return std::nullopt;
    std::optional<QString> value;
    GErrorSink countError;
    const gint count = atspi_text_get_character_count(text, countError.out());
    if (!countError && count > 0) {
        GErrorSink textError;
        gchar *characters = atspi_text_get_text(text, 0, count, textError.out());
        if (!textError && characters && *characters)
            value = QString::fromUtf8(characters);
        g_free(characters);
    }
    g_object_unref(text);
    return value;
}

// One read, answered once on the reader's thread: by the worker or by the time limit, whichever
// comes first. Touched only on the reader's thread, apart from its lifetime.
struct AtSpiFocusedTextReader::Request {
    QPointer<QObject> context;
    Answer done;
    bool answered = false;

    bool answer(const std::optional<QString> &value)
    {
        if (answered)
            return false;
        answered = true;
        if (context)
            done(value);
        done = nullptr;
        return true;
    }
};

AtSpiFocusedTextReader::AtSpiFocusedTextReader(std::chrono::milliseconds callTimeout)
    : m_worker(&Worker::shared(callTimeout))
    , m_callTimeout(callTimeout)
    , m_relay(std::make_unique<QObject>())
    , m_link(std::make_shared<PostBox>(m_relay.get()))
{
}

AtSpiFocusedTextReader::~AtSpiFocusedTextReader()
{
    // Reads still running on the accessibility thread find no relay to answer through; what
    // they already posted goes with the relay.
    m_link->close();
}

bool AtSpiFocusedTextReader::isListening() const
{
    return m_worker->listening;
}

bool AtSpiFocusedTextReader::isPasswordFocused(qint64 pid) const
{
    std::lock_guard lock(m_worker->passwordMutex);
    return m_worker->passwordFocused.count(pid) > 0;
}

void AtSpiFocusedTextReader::focusedText(qint64 pid, QObject *context, Answer done)
{
    auto request = std::make_shared<Request>(Request{context, std::move(done)});
    QObject *relay = m_relay.get();
    if (m_worker->started && !m_worker->listening) {
        postTo(relay, [request] { request->answer(std::nullopt); });
        return;
    }

    QTimer::singleShot(m_callTimeout * 2, relay, [request, pid] {
        if (request->answer(std::nullopt))
            Log::paste().notice(QStringLiteral("focused text read timed out (pid %1)").arg(pid));
    });

    // The request itself never leaves this thread's hands: the job carries it only to hand it back.
    m_worker->post([worker = m_worker, link = m_link, pid, request = std::move(request)]() mutable {
        link->post([request = std::move(request), value = worker->read(pid)] { request->answer(value); });
    });
}

} // namespace murvane
