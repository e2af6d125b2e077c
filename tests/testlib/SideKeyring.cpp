/*
 * Drives gnome-keyring over GIO's synchronous D-Bus calls. The constructor opens a plain session
 * and creates a collection under a fixed master password; later calls add items to it, lock it and
 * unlock it by its path. Each call reply passes through call, which stores the failure text, and
 * release, which frees the reply and turns it into true or false. If the constructor stops early,
 * m_path stays empty and isValid reports false.
 */
#include "testlib/SideKeyring.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

// GIO's D-Bus headers name struct fields "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace murvane::test {

namespace {

const char secretsName[] = "org.freedesktop.secrets";
const char servicePath[] = "/org/freedesktop/secrets";
// gnome-keyring's own interface: keyrings made and unlocked with a given password, no prompt.
const char internalInterface[] = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";


} // namespace

SideKeyring::SideKeyring(const QString &label)
{
    GError *error = nullptr;
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // Without a bus, every later call returns null at once and the object stays invalid.
    if (!m_bus) {
        fail(error);
        return;
    }
    // A "plain" session: the secrets below travel unencrypted on the private test bus.
    GVariant *opened = call(servicePath, "org.freedesktop.Secret.Service", "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")));
    if (!opened)
        return;
    const gchar *session = nullptr;
    GVariant *output = nullptr;
    // The session path points into `opened`, so it is copied into m_session before that reply is
    // freed.
    g_variant_get(opened, "(v&o)", &output, &session);
    m_session = session;
    g_variant_unref(output);
    g_variant_unref(opened);

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
        g_variant_new_string(label.toUtf8().constData()));
    GVariant *created = call(servicePath, internalInterface, "CreateWithMasterPassword",
        g_variant_new("(a{sv}@(oayays))", &properties, secret(m_password)));
    if (!created)
        return;
    const gchar *path = nullptr;
    // As above, the collection path is copied before its reply is unreferenced.
    g_variant_get(created, "(&o)", &path);
    m_path = path;
    g_variant_unref(created);
}

SideKeyring::~SideKeyring()
{
    // Unlocks first, so the collection is deleted even when a test left it locked; if unlocking
    // fails, nothing is deleted.
    if (!m_path.isEmpty() && unlock())
        release(call(m_path.constData(), "org.freedesktop.Secret.Collection", "Delete", nullptr));
    if (m_bus)
        g_object_unref(m_bus);
}

bool SideKeyring::addItem(const QString &service, const QString &account, const QByteArray &data)
{
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", service.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", "account", account.toUtf8().constData());
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("locked item"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes", g_variant_builder_end(&attributes));
    // The final TRUE asks CreateItem to replace an existing item with the same attributes.
    return release(call(m_path.constData(), "org.freedesktop.Secret.Collection", "CreateItem",
        g_variant_new("(a{sv}@(oayays)b)", &properties, secret(data), TRUE)));
}

bool SideKeyring::lock()
{
    const gchar *paths[] = {m_path.constData(), nullptr};
    return release(call(servicePath, "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(@ao)", g_variant_new_objv(paths, -1))));
}

bool SideKeyring::unlock()
{
    return release(call(servicePath, internalInterface, "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", m_path.constData(), secret(m_password))));
}

GVariant *SideKeyring::secret(const QByteArray &value) const
{
    // Builds a Secret struct for the plain session: the session path, empty parameters, the raw
    // value bytes and a content type.
    return g_variant_new("(o@ay@ays)", m_session.constData(),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.constData(), gsize(value.size()), 1), "text/plain");
}

GVariant *SideKeyring::call(const char *path, const char *interface, const char *method, GVariant *arguments)
{
    if (!m_bus) {
        // Sinking and then unreferencing frees a floating argument that no call will consume.
        if (arguments)
            g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(m_bus, secretsName, path, interface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
    if (!reply)
        fail(error);
    return reply;
}

bool SideKeyring::release(GVariant *reply)
{
    if (reply)
        g_variant_unref(reply);
    return reply != nullptr;
}

void SideKeyring::fail(GError *error)
{
    // Keeps only the latest error message and frees the GError, which each caller hands over.
    m_error = QString::fromUtf8(error->message);
    g_error_free(error);
}


// Waits for the unlock prompt on the display; its window, or empty once `gaveUp` says so (the
// call returned without one) or after 30 s.
QString waitForUnlockPrompt(const std::function<bool()> &gaveUp)
{
    QProcess search;
    // --sync makes xdotool wait until a visible gcr-prompter window appears; the loop below polls
    // for its exit every 100 ms.
    search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--class", "gcr-prompter"});
    QElapsedTimer clock;
    clock.start();
    while (!search.waitForFinished(100)) {
        // Kills and reaps the search, so no xdotool process outlives the wait.
        if (gaveUp() || clock.elapsed() > 30000) {
            search.kill();
            search.waitForFinished();
            return {};
        }
    }
    // xdotool prints one window id per line; the first is taken, or empty if none.
    return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0);
}

} // namespace murvane::test
