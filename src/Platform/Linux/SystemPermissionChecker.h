#pragma once
// The three permissions as a Linux desktop grants them. Microphone: always (no permission outside
// sandboxes). Accessibility: keys can be posted, through XTest on the X11 display or a writable
// /dev/uinput. Input monitoring: the key monitor sees every key, on X11 through XInput2, elsewhere
// through a keyboard under /dev/input this user can read (the "input" group).
// What the X display offers is probed once; each query then costs a few local system calls.

#include "Platform/PermissionChecking.h"

#include <QStringList>

namespace murvane {

struct PermissionSessionFacts {
    bool x11Keys = false; // X11 session whose display offers XInput2
    bool xTest = false;   // X11 session whose display offers XTest
    QString uinputPath = QStringLiteral("/dev/uinput");
    QString inputDirectory = QStringLiteral("/dev/input");
};

class SystemPermissionChecker final : public PermissionChecking {
public:
    explicit SystemPermissionChecker(PermissionSessionFacts facts = probeSession());

    // Opens the X display (twice, briefly); an extension cannot appear later in a session.
    static PermissionSessionFacts probeSession();

    PermissionStatus microphoneStatus() override { return PermissionStatus::granted; }
    PermissionStatus accessibilityStatus() override;
    PermissionStatus inputMonitoringStatus() override;

private:
    bool hasReadableKeyboard();

    const PermissionSessionFacts m_facts;
    // Telling keyboards from mice means opening the devices: done only when the readable set changes.
    QStringList m_readableNodes;
    bool m_readableKeyboard = false;
};

} // namespace murvane
