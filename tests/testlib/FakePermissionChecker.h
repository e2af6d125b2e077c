#pragma once
// Statuses (and scopes) a test sets by hand; counts the reads.

#include "Platform/PermissionChecking.h"

namespace murvane::test {

class FakePermissionChecker final : public PermissionChecking {
public:
    PermissionStatus microphoneStatus() override
    {
        ++reads;
        return statuses.microphone;
    }
    PermissionStatus accessibilityStatus() override { return statuses.accessibility; }
    PermissionStatus inputMonitoringStatus() override { return statuses.inputMonitoring; }
    PermissionScope accessibilityScope() override { return statuses.accessibilityScope; }
    PermissionScope inputMonitoringScope() override { return statuses.inputMonitoringScope; }

    PermissionsSnapshot statuses{PermissionStatus::granted, PermissionStatus::granted, PermissionStatus::granted};
    int reads = 0; // whole snapshots read (microphone is read first)
};

} // namespace murvane::test
