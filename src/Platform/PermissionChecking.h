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

// Where a granted permission works. In a Wayland session XWayland sees and posts keys only while
// an X11 window has the focus: the two key permissions may then reach X11 windows only.
enum class PermissionScope { everywhere, x11WindowsOnly };
Q_ENUM_NS(PermissionScope)

} // namespace PermissionEnums

using PermissionEnums::PermissionScope;
using PermissionEnums::PermissionStatus;
using PermissionEnums::PrivacyPane;

QString caseName(PermissionStatus status);
QString caseName(PrivacyPane pane);
QString caseName(PermissionScope scope);

struct PermissionsSnapshot {
    Q_GADGET
    Q_PROPERTY(murvane::PermissionStatus microphone MEMBER microphone)
    Q_PROPERTY(murvane::PermissionStatus accessibility MEMBER accessibility)
    Q_PROPERTY(murvane::PermissionStatus inputMonitoring MEMBER inputMonitoring)
    Q_PROPERTY(murvane::PermissionScope accessibilityScope MEMBER accessibilityScope)
    Q_PROPERTY(murvane::PermissionScope inputMonitoringScope MEMBER inputMonitoringScope)
    Q_PROPERTY(bool allGranted READ allGranted)

public:
    PermissionStatus microphone = PermissionStatus::notDetermined;
    PermissionStatus accessibility = PermissionStatus::notDetermined;
    PermissionStatus inputMonitoring = PermissionStatus::notDetermined;
    // Only meaningful while the permission is granted.
    PermissionScope accessibilityScope = PermissionScope::everywhere;
    PermissionScope inputMonitoringScope = PermissionScope::everywhere;

    // Granted and working in every window.
    bool isComplete(PrivacyPane pane) const
    {
        switch (pane) {
        case PrivacyPane::microphone:
            return microphone == PermissionStatus::granted;
        case PrivacyPane::accessibility:
            return accessibility == PermissionStatus::granted && accessibilityScope == PermissionScope::everywhere;
        case PrivacyPane::inputMonitoring:
            return inputMonitoring == PermissionStatus::granted
                && inputMonitoringScope == PermissionScope::everywhere;
        }
        return false;
    }
    // Some permission not granted at all: dictation cannot work. One granted in X11 windows only
    // works there (a state the status describes).
    bool anyMissing() const
    {
        return microphone != PermissionStatus::granted || accessibility != PermissionStatus::granted
            || inputMonitoring != PermissionStatus::granted;
    }
    // What is left to set up: a permission that works in X11 windows only is not done yet.
    bool allGranted() const
    {
        return isComplete(PrivacyPane::microphone) && isComplete(PrivacyPane::accessibility)
            && isComplete(PrivacyPane::inputMonitoring);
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
    // Where the two key permissions work while granted; read right after their statuses.
    virtual PermissionScope accessibilityScope() { return PermissionScope::everywhere; }
    virtual PermissionScope inputMonitoringScope() { return PermissionScope::everywhere; }
};

} // namespace murvane

Q_DECLARE_METATYPE(murvane::PermissionsSnapshot)
