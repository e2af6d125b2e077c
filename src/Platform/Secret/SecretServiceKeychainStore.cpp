#include "Platform/Secret/SecretServiceKeychainStore.h"

#include "Support/Log.h"

// GIO's D-Bus headers name struct fields "signals", which Qt defines as a macro. The calls by
// object path (search, unlock, load) are libsecret's "unstable" API, stable since 0.18.
#pragma push_macro("signals")
#undef signals
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <map>
#include <thread>
#include <vector>

namespace murvane {

namespace {

using Item = std::optional<QByteArray>;
using Outcome = Result<Item, KeychainError>;

// How long past its own bound a caller waits for the keyring thread to say so.
constexpr auto callerGrace = std::chrono::milliseconds(2000);

const char secretsName[] = "org.freedesktop.secrets";

const SecretSchema &schema()
{
    // Matching ignores the schema name so items stored by other tools with the same attributes
    // count as ours.
    static const SecretSchema value = {
        "com.orlwen.Murvane.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return value;
}

int codeFor(const GError *error)
{
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return KeychainError::Locked;
        case SECRET_ERROR_PROTOCOL:
            return KeychainError::Protocol;
        default:
            return KeychainError::Failed;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return KeychainError::Unavailable;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return KeychainError::NoAnswer;
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return KeychainError::Denied;
        default:
            return KeychainError::Failed;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
        case G_IO_ERROR_BROKEN_PIPE:
            return KeychainError::Unavailable;
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_CANCELLED: // only a call that ran out of time is cancelled
            return KeychainError::NoAnswer;
        case G_IO_ERROR_PERMISSION_DENIED:
            return KeychainError::Denied;
        default:
            return KeychainError::Failed;
        }
    }
    return KeychainError::Failed;
}

// The service no longer knows our transfer session: it was restarted (a crash, an upgrade) and
// the new process answers in the old one's place.
bool sessionGone(const GError *error)
{
    if (!error || !g_dbus_error_is_remote_error(error))
        return false;
    gchar *name = g_dbus_error_get_remote_error(error);
    const bool gone = g_strcmp0(name, "org.freedesktop.Secret.Error.NoSession") == 0;
    g_free(name);
    return gone;
}

// Takes ownership of `error` and frees it.
KeychainError takeError(GError *error)
{
    if (!error)
        return {KeychainError::Failed, QStringLiteral("The Secret Service call failed without a reason")};
    KeychainError result{codeFor(error), QString::fromUtf8(error->message)};
    g_error_free(error);
    return result;
}

// GLib finds the session bus in $DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus; failing both
// it would autolaunch a private bus for the X display, whose freshly activated keyring then waits
// on a "new keyring" prompt nobody answers. Without a bus we fail at once instead.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    gchar *path = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    struct stat info {};
    const bool found = ::stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
    g_free(path);
    return found;
}

KeychainError closedError()
{
    return {KeychainError::Unavailable, QStringLiteral("The keyring was closed as the app quits")};
}

KeychainError lockedError()
{
    return {KeychainError::Locked, QStringLiteral("The item is in a locked keyring that was not unlocked")};
}

// Unlock prompts raised by the keyring thread and not yet gone, across the process.
std::atomic<int> promptsOpen{0};

// A continuation of an asynchronous libsecret call, run on the keyring thread.
using Continue = std::function<void(GObject *, GAsyncResult *)>;

void resume(GObject *source, GAsyncResult *result, gpointer data)
{
    const std::unique_ptr<Continue> next(static_cast<Continue *>(data));
    (*next)(source, result);
}

gpointer then(Continue next)
{
    return new Continue(std::move(next));
}

std::vector<QByteArray> paths(gchar **list)
{
    std::vector<QByteArray> result;
    for (gchar **entry = list; entry && *entry; ++entry)
        result.emplace_back(*entry);
    g_strfreev(list);
    return result;
}

// The process's one thread talking to the Secret Service, with its GLib context pushed for good:
// the proxies, the session and every call's completion live there. Never destroyed.
class KeyringThread {
public:
    using WithService = std::function<void(SecretService *, const std::optional<KeychainError> &)>;

    static KeyringThread &shared()
    {
        static KeyringThread *thread = new KeyringThread;
        return *thread;
    }

    bool isCurrent() const { return std::this_thread::get_id() == m_id; }

    // Any thread: runs `job` on the keyring thread.
    void post(std::function<void()> job) { attach(g_idle_source_new(), std::move(job)); }
    // On the keyring thread: runs `job` after `delay`; the source, to destroy it sooner.
    GSource *after(std::chrono::milliseconds delay, std::function<void()> job)
    {
        GSource *source = g_timeout_source_new(guint(std::max<qint64>(delay.count(), 0)));
        g_source_ref(source);
        attach(source, std::move(job));
        return source;
    }

    // On the keyring thread: the shared service with its session open, opened once for every call
    // waiting meanwhile.
    void withService(WithService next)
    {
        if (m_service) {
            next(m_service, std::nullopt);
            return;
        }
        m_waiting.push_back(std::move(next));
        if (m_opening)
            return;
        m_opening = true;
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, resume, then([this](GObject *, GAsyncResult *result) {
            GError *error = nullptr;
            SecretService *service = secret_service_get_finish(result, &error);
            m_opening = false;
            std::optional<KeychainError> failure;
            if (service) {
                m_service = service;
                GDBusConnection *bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
                // The shared connection raises SIGTERM when the bus goes away; losing the keychain
                // must not end the app.
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                followOwner(bus);
            } else {
                failure = takeError(error);
            }
            for (const WithService &waiting : std::exchange(m_waiting, {}))
                waiting(m_service, failure);
        }));
    }

    // On the keyring thread, after a failure that may mean the service went away (or came back
    // as another process): the next call opens it afresh, with a new session.
    void forgetService()
    {
        if (!m_service)
            return;
        g_object_unref(m_service);
        m_service = nullptr;
        secret_service_disconnect();
    }

    // Changes each time the service's bus name changes hands: what a call began with the service
    // of an older one (its session, its prompt) is gone.
    quint64 owners() const { return m_owners; }
    // Run on the keyring thread when the name changes hands.
    void onOwnerChange(std::function<void()> handler) { m_ownerChanged = std::move(handler); }

private:
    KeyringThread()
    {
        std::thread thread([context = m_context] {
            g_main_context_push_thread_default(context);
            for (;;)
                g_main_context_iteration(context, TRUE);
        });
        m_id = thread.get_id();
        thread.detach();
    }

    void attach(GSource *source, std::function<void()> job)
    {
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(job)), [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
        g_source_attach(source, m_context);
        g_source_unref(source);
    }

    // When the service's name changes hands (the daemon ended, D-Bus started another, or one
    // replaced it), the old daemon's sessions and prompts are gone with it.
    void followOwner(GDBusConnection *bus)
    {
        if (m_ownerWatch)
            return;
        // Held for good: GIO keeps the shared session bus only while someone holds it, and
        // letting go of the service would otherwise close it, and the watch with it.
        g_object_ref(bus);
        m_ownerWatch = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", nullptr, secretsName, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *parameters,
               gpointer data) {
                const gchar *name = nullptr;
                const gchar *before = nullptr;
                const gchar *after = nullptr;
                g_variant_get(parameters, "(&s&s&s)", &name, &before, &after);
                static_cast<KeyringThread *>(data)->ownerChanged(QByteArray(before), QByteArray(after));
            },
            this, nullptr);
    }

    void ownerChanged(const QByteArray &before, const QByteArray &after)
    {
        if (before == after)
            return;
        Log::stt().notice(QStringLiteral("keyring: the Secret Service %1")
                              .arg(after.isEmpty() ? QStringLiteral("ended") : QStringLiteral("is another process now")));
        ++m_owners;
        forgetService();
        if (m_ownerChanged)
            m_ownerChanged();
    }

    GMainContext *const m_context = g_main_context_new();
    std::thread::id m_id;
    SecretService *m_service = nullptr;
    bool m_opening = false;
    std::vector<WithService> m_waiting;
    guint m_ownerWatch = 0;
    quint64 m_owners = 0;
    std::function<void()> m_ownerChanged;
};

// One call of a store, from the caller's thread to the keyring thread and back. Past its creation
// it is touched on the keyring thread only, apart from the future its caller waits on.
struct Call {
    enum class Kind { read, store, remove };

    Kind kind = Kind::read;
    QByteArray serviceName;
    QByteArray accountName;
    QByteArray data; // store
    bool mayPrompt = false;
    std::function<void(bool)> prompt;
    std::chrono::milliseconds limit{0};
    std::shared_ptr<std::atomic<bool>> closed;

    GCancellable *const cancellable = g_cancellable_new();
    SecretService *service = nullptr; // a reference of the call's own, from when it starts
    GSource *timer = nullptr;         // the call's bound
    std::promise<Outcome> answer;
    bool finished = false;
    bool prompting = false; // the call waits on an unlock prompt, as its caller knows
    bool retried = false;   // begun again once on a restarted service
    quint64 owner = 0;      // the service's owner it began with (KeyringThread::owners())

    Call() = default;
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    // The last reference is let go of on the keyring thread (see run()).
    ~Call()
    {
        if (service)
            g_object_unref(service);
        g_object_unref(cancellable);
    }

    void finish(Outcome outcome)
    {
        if (finished)
            return;
        finished = true;
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
            timer = nullptr;
        }
        answer.set_value(std::move(outcome));
    }
};

using CallPtr = std::shared_ptr<Call>;

void fail(const CallPtr &call, const KeychainError &error)
{
    if (call->finished)
        return;
    // The service may have gone (or restarted, with our session gone with it).
    if (error.status != KeychainError::Locked && error.status != KeychainError::NoAnswer)
        KeyringThread::shared().forgetService();
    call->finish(Failure{error});
}

void begin(const CallPtr &call);
void endPrompt(const CallPtr &call);

// A failure the service answered. When the service was restarted under the call (its transfer
// session or its prompt gone with the old process, or the name changed hands) the call begins
// again on the new one, once, within its bound. Takes ownership of `error`.
void failWith(const CallPtr &call, GError *error)
{
    if (call->finished) {
        g_error_free(error);
        return;
    }
    KeyringThread &thread = KeyringThread::shared();
    const int code = codeFor(error);
    const bool restarted = sessionGone(error) || call->owner != thread.owners() || code == KeychainError::Unavailable
        || (error->domain == G_DBUS_ERROR && error->code == G_DBUS_ERROR_NO_REPLY);
    if (!restarted || call->retried) {
        fail(call, takeError(error));
        return;
    }
    Log::stt().notice(QStringLiteral("keyring: the service went or was restarted (%1); asking the one there now")
                          .arg(QString::fromUtf8(error->message).left(300)));
    g_error_free(error);
    call->retried = true;
    endPrompt(call);
    thread.forgetService();
    if (call->service) {
        g_object_unref(call->service);
        call->service = nullptr;
    }
    begin(call);
}

void beginPrompt(const CallPtr &call)
{
    call->prompting = true;
    if (call->prompt)
        call->prompt(true);
}

void endPrompt(const CallPtr &call)
{
    if (!call->prompting)
        return;
    call->prompting = false;
    if (call->prompt)
        call->prompt(false);
}

// The call's bound has passed. A prompt it waits on is left up: asking gnome-keyring 42 to dismiss
// an unlock prompt (Prompt.Dismiss) makes the daemon abort, taking the user's unlocked keyrings
// with it. The prompt stays the user's to answer; later calls wait on the same one.
void giveUp(const CallPtr &call)
{
    if (call->finished)
        return;
    const bool prompting = call->prompting;
    if (!prompting)
        g_cancellable_cancel(call->cancellable);
    endPrompt(call);
    call->finish(Failure{prompting ? KeychainError{KeychainError::Locked,
                                                   QStringLiteral("The unlock prompt had no answer in time")}
                                   : KeychainError{KeychainError::NoAnswer,
                                                   QStringLiteral("The Secret Service did not answer in time")}});
}

using Found = std::function<void(std::vector<QByteArray> unlocked, std::vector<QByteArray> locked)>;

void search(const CallPtr &call, SecretService *service, Found next)
{
    GHashTable *attributes = secret_attributes_build(&schema(), "service", call->serviceName.constData(), "account",
                                                     call->accountName.constData(), nullptr);
    secret_service_search_for_dbus_paths(
        service, &schema(), attributes, call->cancellable, resume,
        then([call, next = std::move(next)](GObject *source, GAsyncResult *result) {
            gchar **unlocked = nullptr;
            gchar **locked = nullptr;
            GError *error = nullptr;
            secret_service_search_for_dbus_paths_finish(SECRET_SERVICE(source), result, &unlocked, &locked, &error);
            if (error) {
                g_strfreev(unlocked);
                g_strfreev(locked);
                failWith(call, error);
                return;
            }
            if (!call->finished)
                next(paths(unlocked), paths(locked));
            else {
                g_strfreev(unlocked);
                g_strfreev(locked);
            }
        }));
    g_hash_table_unref(attributes);
}

// One unlock prompt on screen, and the calls waiting on it.
struct PendingUnlock {
    std::vector<std::function<void(std::vector<QByteArray>, GError *)>> waiting;
    bool over = false; // answered, or its service gone

    // Tells every call waiting on it, once.
    void end(const std::vector<QByteArray> &done, GError *error)
    {
        if (std::exchange(over, true))
            return;
        for (const auto &call : std::exchange(waiting, {}))
            call(done, error);
    }
};

// The unlock prompts up, by the collections they unlock; keyring thread only. A second Unlock of
// the same collections while the first prompt is up is never sent: gnome-keyring 42 aborts on
// concurrent unlocks, and two reads of one collection want one prompt.
std::map<QByteArray, std::shared_ptr<PendingUnlock>> &pendingUnlocks()
{
    // Never destroyed: the keyring thread may still run as the process exits.
    static auto *pending = new std::map<QByteArray, std::shared_ptr<PendingUnlock>>;
    return *pending;
}

void countPrompts()
{
    promptsOpen = int(pendingUnlocks().size());
}

// The service's name changed hands: a prompt of the old process is over, whatever its window
// does now (libsecret may never hear of it again). Its calls ask the service there now.
void endPromptsOfAGoneService()
{
    const auto gone = std::exchange(pendingUnlocks(), {});
    countPrompts();
    if (gone.empty())
        return;
    Log::stt().notice(QStringLiteral("keyring: %1 unlock prompt(s) ended with the service").arg(gone.size()));
    GError *error = g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
                                        "The keyring service ended with its unlock prompt up");
    for (const auto &entry : gone)
        entry.second->end({}, error);
    g_error_free(error);
}

// The collection holding an item: its object path up to the last segment.
QByteArray collectionOf(const QByteArray &item)
{
    const qsizetype slash = item.lastIndexOf('/');
    return slash > 0 ? item.left(slash) : item;
}

std::vector<QByteArray> collectionsOf(const std::vector<QByteArray> &items)
{
    std::vector<QByteArray> collections;
    for (const QByteArray &item : items) {
        const QByteArray collection = collectionOf(item);
        if (std::find(collections.begin(), collections.end(), collection) == collections.end())
            collections.push_back(collection);
    }
    std::sort(collections.begin(), collections.end());
    return collections;
}

// Raises the unlock prompt for the collections holding `locked`, or waits on the one already up
// for them; `next` is told whether every one of them was unlocked (not when the user dismissed
// it). The unlock itself has no bound and is never cancelled: only the calls waiting on it give up.
void unlock(const CallPtr &call, SecretService *service, const std::vector<QByteArray> &locked,
            std::function<void(bool)> next)
{
    const std::vector<QByteArray> collections = collectionsOf(locked);
    QByteArray key;
    for (const QByteArray &path : collections)
        key += path + '\n';
    beginPrompt(call);
    auto &pending = pendingUnlocks();
    const bool raised = pending.count(key) == 0;
    std::shared_ptr<PendingUnlock> &entry = pending[key];
    if (raised)
        entry = std::make_shared<PendingUnlock>();
    const size_t wanted = collections.size();
    entry->waiting.push_back([call, wanted, next = std::move(next)](std::vector<QByteArray> done, GError *error) {
        endPrompt(call);
        if (call->finished)
            return;
        if (error) {
            failWith(call, g_error_copy(error));
            return;
        }
        next(done.size() >= wanted);
    });
    if (!raised)
        return;
    countPrompts();
    std::vector<const gchar *> list;
    for (const QByteArray &path : collections)
        list.push_back(path.constData());
    list.push_back(nullptr);
    const std::weak_ptr<PendingUnlock> raisedEntry = entry;
    secret_service_unlock_dbus_paths(
        service, list.data(), nullptr, resume, then([key, raisedEntry](GObject *source, GAsyncResult *result) {
            gchar **unlocked = nullptr;
            GError *error = nullptr;
            secret_service_unlock_dbus_paths_finish(SECRET_SERVICE(source), result, &unlocked, &error);
            const std::vector<QByteArray> done = paths(unlocked);
            // Unless it ended with its service, and another prompt took its place since.
            if (const std::shared_ptr<PendingUnlock> entry = raisedEntry.lock()) {
                auto &pending = pendingUnlocks();
                if (const auto it = pending.find(key); it != pending.end() && it->second == entry)
                    pending.erase(it);
                countPrompts();
                entry->end(done, error);
            }
            if (error)
                g_error_free(error);
        }));
}

void loadSecret(const CallPtr &call, SecretService *service, const QByteArray &path)
{
    secret_service_get_secret_for_dbus_path(
        service, path.constData(), call->cancellable, resume, then([call](GObject *source, GAsyncResult *result) {
            GError *error = nullptr;
            SecretValue *value = secret_service_get_secret_for_dbus_path_finish(SECRET_SERVICE(source), result, &error);
            if (error) {
                failWith(call, error);
                return;
            }
            // Locked again since the search.
            if (!value) {
                fail(call, lockedError());
                return;
            }
            gsize length = 0;
            const gchar *bytes = secret_value_get(value, &length);
            QByteArray data(bytes, qsizetype(length));
            secret_value_unref(value);
            call->finish(Item(std::move(data)));
        }));
}

// As `secret-tool lookup`: the first match in an unlocked collection, else (when the call may
// prompt) the first locked one once unlocked.
void readItem(const CallPtr &call, SecretService *service)
{
    search(call, service, [call, service](std::vector<QByteArray> unlocked, std::vector<QByteArray> locked) {
        if (!unlocked.empty()) {
            loadSecret(call, service, unlocked.front());
            return;
        }
        if (locked.empty()) {
            call->finish(Item());
            return;
        }
        if (!call->mayPrompt) {
            fail(call, lockedError());
            return;
        }
        unlock(call, service, {locked.front()}, [call, service, item = locked.front()](bool unlocked) {
            if (!unlocked)
                fail(call, lockedError());
            else
                loadSecret(call, service, item);
        });
    });
}

void deleteItems(const CallPtr &call, SecretService *service, std::vector<QByteArray> items, std::function<void()> next)
{
    if (items.empty()) {
        next();
        return;
    }
    const QByteArray path = items.back();
    items.pop_back();
    secret_service_delete_item_dbus_path(
        service, path.constData(), call->cancellable, resume,
        then([call, service, items = std::move(items), next = std::move(next)](GObject *source, GAsyncResult *result) mutable {
            GError *error = nullptr;
            secret_service_delete_item_dbus_path_finish(SECRET_SERVICE(source), result, &error);
            if (error) {
                failWith(call, error);
                return;
            }
            if (!call->finished)
                deleteItems(call, service, std::move(items), std::move(next));
        }));
}

// Every match, including those in locked collections (which are unlocked first: a locked item must
// not survive a "successful" removal); an unlock dismissed deletes none rather than some.
void removeItems(const CallPtr &call, SecretService *service, std::function<void()> next)
{
    search(call, service, [call, service, next = std::move(next)](std::vector<QByteArray> unlocked,
                                                                  std::vector<QByteArray> locked) mutable {
        std::vector<QByteArray> all = unlocked;
        all.insert(all.end(), locked.begin(), locked.end());
        if (locked.empty()) {
            deleteItems(call, service, std::move(all), std::move(next));
            return;
        }
        unlock(call, service, locked,
               [call, service, all = std::move(all), next = std::move(next)](bool unlocked) mutable {
                   if (!unlocked)
                       fail(call, lockedError());
                   else
                       deleteItems(call, service, std::move(all), std::move(next));
               });
    });
}

void storeItem(const CallPtr &call, SecretService *service)
{
    // Never updated in place: a replaced secret is always a fresh item.
    removeItems(call, service, [call, service] {
        GHashTable *attributes = secret_attributes_build(&schema(), "service", call->serviceName.constData(), "account",
                                                         call->accountName.constData(), nullptr);
        const QByteArray label = QByteArrayLiteral("Murvane: ") + call->accountName;
        SecretValue *value = secret_value_new(call->data.constData(), call->data.size(), "text/plain");
        // Not cancellable: a locked default collection brings an unlock prompt, which must not be
        // dismissed (see giveUp()).
        secret_service_store(service, &schema(), attributes, SECRET_COLLECTION_DEFAULT, label.constData(), value,
                             nullptr, resume, then([call](GObject *source, GAsyncResult *result) {
                                 GError *error = nullptr;
                                 if (!secret_service_store_finish(SECRET_SERVICE(source), result, &error)) {
                                     if (error)
                                         failWith(call, error);
                                     else
                                         fail(call, takeError(error));
                                     return;
                                 }
                                 call->finish(Item());
                             }));
        secret_value_unref(value);
        g_hash_table_unref(attributes);
    });
}

// On the keyring thread: the call on the service there now.
void begin(const CallPtr &call)
{
    KeyringThread &thread = KeyringThread::shared();
    thread.withService([call](SecretService *service, const std::optional<KeychainError> &failure) {
        if (call->finished)
            return;
        if (failure) {
            fail(call, *failure);
            return;
        }
        // Kept while the call runs, even if another call's failure lets go of the shared one.
        call->service = SECRET_SERVICE(g_object_ref(service));
        call->owner = KeyringThread::shared().owners();
        switch (call->kind) {
        case Call::Kind::read:
            readItem(call, service);
            break;
        case Call::Kind::remove:
            removeItems(call, service, [call] { call->finish(Item()); });
            break;
        case Call::Kind::store:
            storeItem(call, service);
            break;
        }
    });
}

// On the keyring thread.
void start(const CallPtr &call)
{
    KeyringThread &thread = KeyringThread::shared();
    static const bool following = (thread.onOwnerChange(endPromptsOfAGoneService), true);
    (void)following;
    call->timer = thread.after(call->limit, [call] { giveUp(call); });
    begin(call);
}

Outcome run(CallPtr call)
{
    if (call->closed->load())
        return Failure{closedError()};
    if (!sessionBusConfigured())
        return Failure{KeychainError{KeychainError::Unavailable, QStringLiteral("No D-Bus session bus")}};
    KeyringThread &thread = KeyringThread::shared();
    if (thread.isCurrent())
        return Failure{KeychainError{KeychainError::Failed, QStringLiteral("Called on the keyring's own thread")}};
    std::future<Outcome> answer = call->answer.get_future();
    const std::chrono::milliseconds limit = call->limit;
    thread.post([call] { start(call); });
    // What the call holds (the service's proxy) goes on the thread that uses it.
    thread.post([call = std::move(call)] {});
    if (answer.wait_for(limit + callerGrace) != std::future_status::ready)
        return Failure{KeychainError{KeychainError::NoAnswer, QStringLiteral("The keyring's thread did not answer")}};
    return answer.get();
}

Status<KeychainError> asStatus(const Outcome &outcome)
{
    if (!outcome)
        return Failure{outcome.error()};
    return Success{};
}

} // namespace

SecretServiceKeychainStore::SecretServiceKeychainStore(Limits limits)
    : m_limits(limits)
{
}

Status<KeychainError> SecretServiceKeychainStore::set(const QByteArray &data, const QString &service, const QString &account)
{
    auto call = std::make_shared<Call>();
    call->kind = Call::Kind::store;
    call->serviceName = service.toUtf8();
    call->accountName = account.toUtf8();
    call->data = data;
    call->limit = m_limits.prompt;
    call->closed = m_closed;
    Status<KeychainError> stored = asStatus(run(call));
    // Callers may have nothing to tell the user: the log keeps it (never the secret itself).
    if (!stored)
        Log::stt().error(QStringLiteral("keychain: could not store the item \"%1\" (status %2): %3")
                             .arg(account)
                             .arg(stored.error().status)
                             .arg(stored.error().message));
    return stored;
}

Result<std::optional<QByteArray>, KeychainError> SecretServiceKeychainStore::get(const QString &service, const QString &account)
{
    KeychainRead how;
    how.mayPrompt = true;
    return read(service, account, how);
}

Result<std::optional<QByteArray>, KeychainError> SecretServiceKeychainStore::peek(const QString &service, const QString &account)
{
    return read(service, account, KeychainRead{});
}

Result<std::optional<QByteArray>, KeychainError> SecretServiceKeychainStore::read(const QString &service,
                                                                                  const QString &account,
                                                                                  const KeychainRead &how)
{
    auto call = std::make_shared<Call>();
    call->serviceName = service.toUtf8();
    call->accountName = account.toUtf8();
    call->mayPrompt = how.mayPrompt;
    call->prompt = how.prompt;
    call->limit = how.limit.value_or(how.mayPrompt ? m_limits.prompt : m_limits.answer);
    call->closed = m_closed;
    return run(call);
}

Status<KeychainError> SecretServiceKeychainStore::remove(const QString &service, const QString &account)
{
    auto call = std::make_shared<Call>();
    call->kind = Call::Kind::remove;
    call->serviceName = service.toUtf8();
    call->accountName = account.toUtf8();
    call->limit = m_limits.prompt;
    call->closed = m_closed;
    return asStatus(run(call));
}

int SecretServiceKeychainStore::openPrompts() const
{
    return promptsOpen.load();
}

bool SecretServiceKeychainStore::isPromptWindow(const QString &instance, const QString &className) const
{
    for (const QString &name : {instance, className}) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("gcr-prompter") || lower.startsWith(QLatin1String("pinentry"))
            || lower == QLatin1String("ksecretd") || lower.startsWith(QLatin1String("kwalletd")))
            return true;
    }
    return false;
}

} // namespace murvane
