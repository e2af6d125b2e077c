#include "Platform/AtSpi/AtSpiFocusedTextReader.h"

#include "Support/Log.h"
#include "Support/MainThread.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

#include <atspi/atspi.h>

namespace murvane {

namespace {

constexpr const char *focusEvent = "object:state-changed:focused";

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

} // namespace

// Everything inside runs on the worker thread, except `started` and `listening`.
struct AtSpiFocusedTextReader::Worker {
    GMainContext *context = g_main_context_new();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    std::thread thread;
    std::atomic<bool> started{false};
    std::atomic<bool> listening{false};

    AtspiEventListener *listener = nullptr;
    // The element that last gained focus in each process.
    std::unordered_map<qint64, AtspiAccessible *> focused;

    ~Worker()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void run(std::chrono::milliseconds callTimeout);
    void shutDown();
    static void onEvent(AtspiEvent *event, void *self);
    void focusGained(AtspiAccessible *source);
    std::optional<QString> read(qint64 pid);
};

void AtSpiFocusedTextReader::Worker::run(std::chrono::milliseconds callTimeout)
{
    const auto begin = std::chrono::steady_clock::now();
    g_main_context_push_thread_default(context);
    atspi_set_main_context(context);
    if (atspi_init() <= 1 && atspi_get_a11y_bus() != nullptr) {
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
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
}

void AtSpiFocusedTextReader::Worker::shutDown()
{
    if (listener) {
        atspi_event_listener_deregister(listener, focusEvent, nullptr);
        g_object_unref(listener);
        listener = nullptr;
    }
    for (auto &[pid, accessible] : focused)
        g_object_unref(accessible);
    focused.clear();
    listening = false;
    g_main_loop_quit(loop);
}

void AtSpiFocusedTextReader::Worker::onEvent(AtspiEvent *event, void *self)
{
    // detail1 is 1 when the element gained focus, 0 when it lost it; a loss keeps the record,
    // as the application's focused element stays what it was while another app is in front.
    if (event->source && event->detail1 == 1)
        static_cast<Worker *>(self)->focusGained(event->source);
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
}

std::optional<QString> AtSpiFocusedTextReader::Worker::read(qint64 pid)
{
    const auto found = focused.find(pid);
    if (found == focused.end())
        return std::nullopt;
    AtspiAccessible *accessible = found->second;

    GErrorSink roleError;
    const AtspiRole role = atspi_accessible_get_role(accessible, roleError.out());
    if (roleError || role == ATSPI_ROLE_PASSWORD_TEXT)
        return std::nullopt;
    if (AtspiStateSet *states = atspi_accessible_get_state_set(accessible)) {
        const bool gone = atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
        g_object_unref(states);
        if (gone) {
            g_object_unref(accessible);
            focused.erase(found);
            return std::nullopt;
        }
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
    : m_worker(std::make_shared<Worker>()), m_callTimeout(callTimeout), m_relay(std::make_unique<QObject>())
{
    // Reaching the bus may take a while; nobody waits for it.
    m_worker->thread = std::thread([worker = m_worker, callTimeout] { worker->run(callTimeout); });
}

AtSpiFocusedTextReader::~AtSpiFocusedTextReader()
{
    Worker *worker = m_worker.get();
    g_main_context_invoke(
        worker->context,
        [](gpointer data) -> gboolean {
            static_cast<Worker *>(data)->shutDown();
            return G_SOURCE_REMOVE;
        },
        worker);
    if (worker->thread.joinable())
        worker->thread.join();
}

bool AtSpiFocusedTextReader::isListening() const
{
    return m_worker->listening;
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

    // Runs only on the worker thread, which both the worker and the relay outlive.
    struct Job {
        Worker *worker;
        qint64 pid;
        QObject *relay;
        std::shared_ptr<Request> request;
    };
    g_main_context_invoke_full(
        m_worker->context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto *job = static_cast<Job *>(data);
            postTo(job->relay, [request = job->request, value = job->worker->read(job->pid)] { request->answer(value); });
            return G_SOURCE_REMOVE;
        },
        new Job{m_worker.get(), pid, relay, std::move(request)}, [](gpointer data) { delete static_cast<Job *>(data); });
}

} // namespace murvane
