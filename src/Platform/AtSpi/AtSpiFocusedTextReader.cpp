#include "Platform/AtSpi/AtSpiFocusedTextReader.h"

#include "Support/Log.h"

#include <QString>

#include <atomic>
#include <future>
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

// Everything inside runs on the worker thread, except the start-up handshake and `listening`.
struct AtSpiFocusedTextReader::Worker {
    GMainContext *context = g_main_context_new();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    std::thread thread;
    std::atomic<bool> listening{false};

    AtspiEventListener *listener = nullptr;
    // The element that last gained focus in each process.
    std::unordered_map<qint64, AtspiAccessible *> focused;

    ~Worker()
    {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void run(std::chrono::milliseconds callTimeout, std::promise<void> &started);
    void shutDown();
    static void onEvent(AtspiEvent *event, void *self);
    void focusGained(AtspiAccessible *source);
    std::optional<QString> read(qint64 pid);
};

void AtSpiFocusedTextReader::Worker::run(std::chrono::milliseconds callTimeout, std::promise<void> &started)
{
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
    started.set_value();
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

AtSpiFocusedTextReader::AtSpiFocusedTextReader(std::chrono::milliseconds callTimeout)
    : m_worker(std::make_shared<Worker>()), m_callTimeout(callTimeout)
{
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> ready = started->get_future();
    m_worker->thread = std::thread([worker = m_worker, callTimeout, started] { worker->run(callTimeout, *started); });
    // Reaching the bus is quick; an unresponsive session bus must not hold up the caller for long.
    if (ready.wait_for(callTimeout * 4) != std::future_status::ready)
        Log::paste().notice(QStringLiteral("accessibility bus slow to answer: focus tracking starts late"));
    else
        ready.get();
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

std::optional<QString> AtSpiFocusedTextReader::focusedText(qint64 pid)
{
    if (!m_worker->listening)
        return std::nullopt;

    struct Job {
        std::shared_ptr<Worker> worker;
        qint64 pid;
        std::promise<std::optional<QString>> result;
    };
    auto *job = new Job{m_worker, pid, {}};
    std::future<std::optional<QString>> answer = job->result.get_future();
    g_main_context_invoke_full(
        m_worker->context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto *job = static_cast<Job *>(data);
            job->result.set_value(job->worker->read(job->pid));
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<Job *>(data); });

    if (answer.wait_for(m_callTimeout * 2) != std::future_status::ready) {
        Log::paste().notice(QStringLiteral("focused text read timed out (pid %1)").arg(pid));
        return std::nullopt;
    }
    return answer.get();
}

} // namespace murvane
