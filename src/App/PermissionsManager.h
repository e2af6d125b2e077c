#pragma once
// The one observable place that knows the three permissions: reads them on demand or on a timer
// while a screen watches, announces every change (queued, never inside refresh()), asks for what
// is missing and explains where the desktop grants each one. Main thread.

#include "Platform/AccessibilityBus.h"
#include "Platform/PermissionChecking.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qqmlregistration.h>

#include <memory>

namespace murvane {

class PermissionsManager final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(murvane::PermissionsSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(murvane::PermissionStatus microphone READ microphone NOTIFY snapshotChanged)
    Q_PROPERTY(murvane::PermissionStatus accessibility READ accessibility NOTIFY snapshotChanged)
    Q_PROPERTY(murvane::PermissionStatus inputMonitoring READ inputMonitoring NOTIFY snapshotChanged)
    Q_PROPERTY(bool allGranted READ allGranted NOTIFY snapshotChanged)
    // Whether other applications' text can be read (learning from edits); not one of the three.
    Q_PROPERTY(bool accessibilityBusEnabled READ accessibilityBusEnabled NOTIFY accessibilityBusEnabledChanged)

public:
    // Reads the snapshot at once, without a log line or a change signal. `bus` may be null (none).
    PermissionsManager(std::shared_ptr<PermissionChecking> checker, std::shared_ptr<AccessibilityBus> bus,
                       QObject *parent = nullptr);

    PermissionsSnapshot snapshot() const { return m_snapshot; }
    PermissionStatus microphone() const { return m_snapshot.microphone; }
    PermissionStatus accessibility() const { return m_snapshot.accessibility; }
    PermissionStatus inputMonitoring() const { return m_snapshot.inputMonitoring; }
    bool allGranted() const { return m_snapshot.allGranted(); }
    bool accessibilityBusEnabled() const { return m_bus && m_bus->isEnabled(); }

    Q_INVOKABLE murvane::PermissionsSnapshot refresh();

    // Refreshes every `intervalMs` until stopped; a timer already running keeps its interval. The
    // screen that starts it stops it when it goes away.
    Q_INVOKABLE void startAutoRefresh(int intervalMs);
    Q_INVOKABLE void stopAutoRefresh();
    // 0 while no timer runs.
    int autoRefreshInterval() const { return m_pollTimer ? m_pollTimer->interval() : 0; }

    // What each screen showing the permissions calls when it appears and when it goes: the first
    // holder refreshes and starts the 1 s polling, the last one to go stops it, so one screen
    // closing while another opens never leaves the other without polling.
    void holdPolling();
    void releasePolling();
    int pollHolders() const { return m_pollHolders; }
    static constexpr int pollIntervalMs = 1000;

    // Nothing to prompt for on Linux; the snapshot is refreshed afterwards on the main queue.
    Q_INVOKABLE void requestMicrophone();
    // Nothing to ask on Linux (X11 sees keys; elsewhere the user joins the "input" group): logs.
    Q_INVOKABLE void requestInputMonitoring();
    // Switches the accessibility bus on, which reading the focused field needs.
    Q_INVOKABLE void requestAccessibility();
    // From the current snapshot, in the order microphone, input monitoring, accessibility, without
    // waiting for one another. Accessibility is asked for also when only the bus is off.
    void requestMissingPermissions();

    // No settings program grants these on Linux: announces the pane for the in-app explanation.
    Q_INVOKABLE void openSystemSettings(murvane::PrivacyPane pane);
    Q_INVOKABLE static QString explanation(murvane::PrivacyPane pane);
    // "mic=<status> ax=<status> input=<status>", a status granted in X11 windows only followed by
    // "(x11WindowsOnly)".
    static QString describe(const PermissionsSnapshot &snapshot);

signals:
    void snapshotChanged();
    // A refresh found a different snapshot; always delivered after refresh() has returned.
    void onSnapshotChange(const murvane::PermissionsSnapshot &snapshot);
    // The desktop announced an accessibility change (the AT-SPI bus status).
    void accessibilityChanged();
    void accessibilityBusEnabledChanged();
    void privacyPaneRequested(murvane::PrivacyPane pane);

private:
    PermissionsSnapshot read() const;

    const std::shared_ptr<PermissionChecking> m_checker;
    const std::shared_ptr<AccessibilityBus> m_bus;
    PermissionsSnapshot m_snapshot;
    QPointer<QTimer> m_pollTimer;
    int m_pollHolders = 0;
};

} // namespace murvane
