#pragma once
// The desktop's accessibility bus (AT-SPI), which other applications expose their text on. The
// program switches it on when it asks for accessibility, and takes its announcements as the sign
// that accessibility changed.

#include <QObject>

namespace murvane {

class AccessibilityBus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Main thread, never waits: the last state the bus reported; false until it has answered and
    // where there is no bus.
    virtual bool isEnabled() const = 0;
    // Main thread. Asks the bus to switch on and returns at once; the answer arrives as signals.
    virtual void enable() = 0;

signals:
    // The cached state moved, for any reason (first answer, announcement, bus gone).
    void enabledChanged(bool enabled);
    // The bus announced a change of its status.
    void statusAnnounced();
};

} // namespace murvane
