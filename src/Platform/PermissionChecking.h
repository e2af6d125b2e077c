#pragma once
// The three desktop permissions dictation needs (microphone, accessibility, input monitoring),
// their statuses as one value, and the checker that reads them.

#include <QMetaType>
#include <QObject>
#include <QString>

namespace murvane {

// A namespace of its own gives the enums a meta-object (QML, QMetaEnum); code says
// murvane::PermissionStatus. The case names are also the texts of the log lines.
namespace PermissionEnums {
Q_NAMESPACE

enum class PermissionStatus { granted, denied, notDetermined };
Q_ENUM_NS(PermissionStatus)

// What the user is shown to grant one permission; on Linux an in-app explanation.
enum class PrivacyPane { microphone, accessibility, inputMonitoring };
Q_ENUM_NS(PrivacyPane)

} // namespace PermissionEnums

using PermissionEnums::PermissionStatus;
using PermissionEnums::PrivacyPane;

QString caseName(PermissionStatus status);
QString caseName(PrivacyPane pane);

struct PermissionsSnapshot {
    Q_GADGET
    Q_PROPERTY(murvane::PermissionStatus microphone MEMBER microphone)
    Q_PROPERTY(murvane::PermissionStatus accessibility MEMBER accessibility)
    Q_PROPERTY(murvane::PermissionStatus inputMonitoring MEMBER inputMonitoring)
    Q_PROPERTY(bool allGranted READ allGranted)

public:
    PermissionStatus microphone = PermissionStatus::notDetermined;
    PermissionStatus accessibility = PermissionStatus::notDetermined;
    PermissionStatus inputMonitoring = PermissionStatus::notDetermined;

    bool allGranted() const
    {
        return microphone == PermissionStatus::granted && accessibility == PermissionStatus::granted
            && inputMonitoring == PermissionStatus::granted;
    }
    bool operator==(const PermissionsSnapshot &) const = default;
};

// Main thread. Each query is cheap (a cached value or a local system call): it runs once a second
// while a permissions screen is shown.
class PermissionChecking {
public:
    virtual ~PermissionChecking() = default;

    virtual PermissionStatus microphoneStatus() = 0;
    virtual PermissionStatus accessibilityStatus() = 0;
    virtual PermissionStatus inputMonitoringStatus() = 0;
};

} // namespace murvane

Q_DECLARE_METATYPE(murvane::PermissionsSnapshot)
