/*
 * Turns every Secret Service signal about items, collections and properties, and every change of
 * who owns the service's bus name, into one changed() signal. The constructor subscribes on the
 * session bus and sets up a name watcher, and announce is the one slot they all reach. Without a
 * session bus nothing is watched and changed() never fires.
 */
#include "Platform/Secret/SecretServiceChangeWatch.h"

#include "Support/Log.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace murvane {

namespace {

const QString secrets = QStringLiteral("org.freedesktop.secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");

} // namespace

SecretServiceChangeWatch::SecretServiceChangeWatch(QObject *parent)
    : KeyringWatching(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::stt().notice(QStringLiteral("keyring watch: no session bus"));
        return;
    }
    // Holds references to the namespace-level interface strings, which outlive the loop, so no row
    // copies them.
    struct Subscription {
        const QString &interface;
        const char *name;
    };
    // An empty path matches every object: collections and their items are many.
    const Subscription subscriptions[] = {
        {collectionInterface, "ItemCreated"},
        {collectionInterface, "ItemDeleted"},
        {collectionInterface, "ItemChanged"},
        {serviceInterface, "CollectionCreated"},
        {serviceInterface, "CollectionDeleted"},
        {serviceInterface, "CollectionChanged"},
    };
    // Each connect result is ANDed in, so one failed subscription leaves the others running and is
    // logged once.
    bool listening = true;
    for (const Subscription &subscription : subscriptions)
        listening &= bus.connect(secrets, QString(), subscription.interface, QString::fromLatin1(subscription.name),
                                 this, SLOT(announce()));
    // A collection's Locked property.
    listening &= bus.connect(secrets, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), this, SLOT(announce()));
    if (!listening)
        Log::stt().notice(QStringLiteral("keyring watch: not every Secret Service signal could be watched"));
    // Parented to this object, so it is deleted with the watch and stops then.
    auto *owner = new QDBusServiceWatcher(secrets, bus,
                                          QDBusServiceWatcher::WatchForRegistration
                                              | QDBusServiceWatcher::WatchForUnregistration,
                                          this);
    connect(owner, &QDBusServiceWatcher::serviceRegistered, this, &SecretServiceChangeWatch::announce);
    connect(owner, &QDBusServiceWatcher::serviceUnregistered, this, &SecretServiceChangeWatch::announce);
}

void SecretServiceChangeWatch::announce()
{
    emit changed();
}

} // namespace murvane
