#pragma once
// Listens on the session bus to what the Secret Service announces (items created, changed and
// deleted; collections created, changed, deleted, locked and unlocked) and to the service's name
// gaining or losing its owner. Never calls the service: listening raises no prompt.

#include "Platform/KeyringWatching.h"

class QDBusServiceWatcher;

namespace murvane {

class SecretServiceChangeWatch final : public KeyringWatching {
    Q_OBJECT

public:
    explicit SecretServiceChangeWatch(QObject *parent = nullptr);

private slots:
    void announce();
};

} // namespace murvane
