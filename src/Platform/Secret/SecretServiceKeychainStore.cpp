#include "Platform/Secret/SecretServiceKeychainStore.h"

#include "Support/Log.h"

#include <QScopeGuard>

// GIO's D-Bus headers name struct fields "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace murvane {

namespace {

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
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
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
        case G_IO_ERROR_TIMED_OUT:
            return KeychainError::Unavailable;
        case G_IO_ERROR_PERMISSION_DENIED:
            return KeychainError::Denied;
        case G_IO_ERROR_CANCELLED:
            // Nothing here passes a cancellable: this is the user dismissing the unlock prompt.
            return KeychainError::Locked;
        default:
            return KeychainError::Failed;
        }
    }
    return KeychainError::Failed;
}

// The proxies a call makes hand their signals and their clean-up to the calling thread's default
// main context. Without one pushed that is GLib's global context, which nothing here iterates (the
// main thread runs Qt's own loop): every read would leave about a kilobyte queued there for good.
// So each thread calls with a context of its own, pushed for the call and drained after it.
class CallContext {
public:
    CallContext()
    {
        // A thread that runs a GLib loop of its own dispatches what lands on it.
        if (g_main_context_get_thread_default())
            return;
        m_context = threadContext().context;
        g_main_context_push_thread_default(m_context);
    }
    ~CallContext()
    {
        if (!m_context)
            return;
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_pop_thread_default(m_context);
    }
    CallContext(const CallContext &) = delete;
    CallContext &operator=(const CallContext &) = delete;

private:
    struct Owned {
        GMainContext *context = g_main_context_new();
        Owned() = default;
        Owned(const Owned &) = delete;
        Owned &operator=(const Owned &) = delete;
        ~Owned() { g_main_context_unref(context); }
    };
    static Owned &threadContext()
    {
        static thread_local Owned owned;
        return owned;
    }

    GMainContext *m_context = nullptr;
};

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

std::optional<KeychainError> connectSessionBus()
{
    if (!sessionBusConfigured())
        return KeychainError{KeychainError::Unavailable, QStringLiteral("No D-Bus session bus")};
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        KeychainError result = takeError(error);
        result.status = KeychainError::Unavailable;
        return result;
    }
    // The shared connection raises SIGTERM when the bus goes away; losing the keychain must not
    // end the app.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    return std::nullopt;
}

// The items of `service` and `account` in every collection, unlocked or not. With `unlock`, the
// service first asks the user to unlock those in locked collections.
Result<std::vector<SecretItem *>, KeychainError> findItems(const QByteArray &service, const QByteArray &account, bool unlock)
{
    GError *error = nullptr;
    SecretService *secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!secretService)
        return Failure{takeError(error)};
    GHashTable *attributes = secret_attributes_build(&schema(), "service", service.constData(), "account", account.constData(), nullptr);
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | (unlock ? SECRET_SEARCH_UNLOCK : 0));
    GList *found = secret_service_search_sync(secretService, &schema(), attributes, flags, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(secretService);
    if (error) {
        g_list_free_full(found, g_object_unref);
        return Failure{takeError(error)};
    }
    std::vector<SecretItem *> items;
    for (GList *entry = found; entry; entry = entry->next)
        items.push_back(SECRET_ITEM(entry->data));
    g_list_free(found);
    return items;
}

void unrefItems(const std::vector<SecretItem *> &items)
{
    for (SecretItem *item : items)
        g_object_unref(item);
}

bool anyLocked(const std::vector<SecretItem *> &items)
{
    return std::any_of(items.begin(), items.end(), [](SecretItem *item) { return secret_item_get_locked(item); });
}

bool anyUnlocked(const std::vector<SecretItem *> &items)
{
    return std::any_of(items.begin(), items.end(), [](SecretItem *item) { return !secret_item_get_locked(item); });
}

KeychainError closedError()
{
    return {KeychainError::Unavailable, QStringLiteral("The keyring was closed as the app quits")};
}

KeychainError lockedError()
{
    return {KeychainError::Locked, QStringLiteral("The item is in a locked keyring that was not unlocked")};
}

} // namespace

Status<KeychainError> SecretServiceKeychainStore::set(const QByteArray &data, const QString &service, const QString &account)
{
    const CallContext context;
    if (m_closed)
        return Failure{closedError()};
    Status<KeychainError> stored = store(data, service, account);
    // Callers may have nothing to tell the user: the log keeps it (never the secret itself).
    if (!stored)
        Log::stt().error(QStringLiteral("keychain: could not store the item \"%1\" (status %2): %3")
                             .arg(account)
                             .arg(stored.error().status)
                             .arg(stored.error().message));
    return stored;
}

Status<KeychainError> SecretServiceKeychainStore::store(const QByteArray &data, const QString &service, const QString &account)
{
    // Never updated in place: a replaced secret is always a fresh item.
    if (auto removed = remove(service, account); !removed)
        return removed;

    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray label = QStringLiteral("Murvane: %1").arg(account).toUtf8();
    SecretValue *value = secret_value_new(data.constData(), data.size(), "text/plain");
    GError *error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(&schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
        value, nullptr, &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
    secret_value_unref(value);
    if (!stored)
        return Failure{takeError(error)};
    return Success{};
}

Result<std::optional<QByteArray>, KeychainError> SecretServiceKeychainStore::get(const QString &service, const QString &account)
{
    const CallContext context;
    return read(service, account, true);
}

Result<std::optional<QByteArray>, KeychainError> SecretServiceKeychainStore::peek(const QString &service, const QString &account)
{
    const CallContext context;
    return read(service, account, false);
}

// Not secret_password_lookup_sync: each lookup keeps about 1.5 KiB for good in libsecret, however
// its contexts are run.
Result<std::optional<QByteArray>, KeychainError> SecretServiceKeychainStore::read(const QString &service, const QString &account, bool unlock)
{
    if (m_closed)
        return Failure{closedError()};
    if (auto failure = connectSessionBus())
        return Failure{*failure};

    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    auto items = findItems(serviceUtf8, accountUtf8, false);
    if (!items)
        return Failure{items.error()};
    // The prompt only when no match is unlocked already.
    if (unlock && !items.value().empty() && !anyUnlocked(items.value())) {
        unrefItems(items.value());
        items = findItems(serviceUtf8, accountUtf8, true);
        if (!items)
            return Failure{items.error()};
    }
    const auto release = qScopeGuard([&items] { unrefItems(items.value()); });
    if (items.value().empty())
        return std::optional<QByteArray>();
    // A dismissed unlock prompt leaves the matches locked.
    const auto unlocked = std::find_if(items.value().begin(), items.value().end(),
                                       [](SecretItem *item) { return !secret_item_get_locked(item); });
    if (unlocked == items.value().end())
        return Failure{lockedError()};
    // An unlocked item's secret loads without a prompt.
    GError *error = nullptr;
    if (!secret_item_load_secret_sync(*unlocked, nullptr, &error))
        return Failure{takeError(error)};
    SecretValue *value = secret_item_get_secret(*unlocked);
    if (!value)
        return Failure{lockedError()};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return std::optional<QByteArray>(std::move(data));
}

Status<KeychainError> SecretServiceKeychainStore::remove(const QString &service, const QString &account)
{
    const CallContext context;
    if (m_closed)
        return Failure{closedError()};
    if (auto failure = connectSessionBus())
        return Failure{*failure};

    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    // Not secret_password_clear_sync: it skips items in locked collections without a word, so a
    // locked item would survive a "successful" removal.
    auto items = findItems(serviceUtf8, accountUtf8, true);
    if (!items)
        return Failure{items.error()};
    const auto release = qScopeGuard([&items] { unrefItems(items.value()); });
    // Unlock dismissed: delete none rather than some.
    if (anyLocked(items.value()))
        return Failure{lockedError()};
    for (SecretItem *item : items.value()) {
        GError *error = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &error))
            return Failure{takeError(error)};
    }
    return Success{};
}

} // namespace murvane
