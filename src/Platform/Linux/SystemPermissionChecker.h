#pragma once
// The three permissions as a Linux desktop grants them. Microphone: always (no permission outside
// sandboxes). Input monitoring: the dictation key can be watched; accessibility: the paste chord can
// be posted. Both as InputSession decides for the session, so what this reports is what the key
// source and the paster do: everywhere, in X11 windows only (a Wayland session's XWayland), or not.
// What the X display offers is probed once; keyboards under /dev/input and /dev/uinput are read
// at each query, which costs a few local system calls.

#include "Platform/Linux/InputSession.h"
#include "Platform/PermissionChecking.h"

#include <QStringList>

namespace murvane {

struct PermissionSessionFacts {
    // Its keyboards and /dev/uinput are read live, from the paths below.
    InputSessionFacts session;
    QString uinputPath = QStringLiteral("/dev/uinput");
    QString inputDirectory = QStringLiteral("/dev/input");
};

struct PermissionGrant {
    PermissionStatus status = PermissionStatus::denied;
    PermissionScope scope = PermissionScope::everywhere;
    bool operator==(const PermissionGrant &) const = default;
};

class SystemPermissionChecker final : public PermissionChecking {
public:
    explicit SystemPermissionChecker(PermissionSessionFacts facts = probeSession());

    // Opens the X display (briefly); an extension cannot appear later in a session.
    static PermissionSessionFacts probeSession();

    // The key source's reach, and the paste chord's.
    static PermissionGrant inputMonitoringIn(const InputSessionFacts &facts);
    static PermissionGrant accessibilityIn(const InputSessionFacts &facts);

    PermissionStatus microphoneStatus() override { return PermissionStatus::granted; }
    PermissionStatus accessibilityStatus() override { return accessibilityIn(liveFacts()).status; }
    PermissionStatus inputMonitoringStatus() override { return inputMonitoringIn(liveFacts()).status; }
    PermissionScope accessibilityScope() override { return accessibilityIn(liveFacts()).scope; }
    PermissionScope inputMonitoringScope() override { return inputMonitoringIn(liveFacts()).scope; }

private:
    InputSessionFacts liveFacts();
    bool hasReadableKeyboard();

    const PermissionSessionFacts m_facts;
    // Telling keyboards from mice means opening the devices: done only when the readable set changes.
    QStringList m_readableNodes;
    bool m_readableKeyboard = false;
};

} // namespace murvane
