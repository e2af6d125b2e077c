#pragma once
// Announces that the keyring may now answer differently: an item was created, changed or deleted,
// a collection came, went, was locked or unlocked, or the keyring service itself came or went.
// Says nothing about which item: whoever cares reads again.

#include <QObject>

namespace murvane {

class KeyringWatching : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};

} // namespace murvane
