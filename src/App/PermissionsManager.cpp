#include "App/PermissionsManager.h"

#include "Support/Log.h"

namespace murvane {

PermissionsManager::PermissionsManager(std::shared_ptr<PermissionChecking> checker,
                                       std::shared_ptr<AccessibilityBus> bus, QObject *parent)
    : QObject(parent)
    , m_checker(std::move(checker))
    , m_bus(std::move(bus))
    , m_snapshot(read())
{
    if (m_bus) {
        connect(m_bus.get(), &AccessibilityBus::statusAnnounced, this, &PermissionsManager::accessibilityChanged);
        connect(m_bus.get(), &AccessibilityBus::enabledChanged, this,
                &PermissionsManager::accessibilityBusEnabledChanged);
    }
}

PermissionsSnapshot PermissionsManager::read() const
{
    PermissionsSnapshot snapshot;
    snapshot.microphone = m_checker->microphoneStatus();
    snapshot.accessibility = m_checker->accessibilityStatus();
    snapshot.inputMonitoring = m_checker->inputMonitoringStatus();
    return snapshot;
}

PermissionsSnapshot PermissionsManager::refresh()
{
    const PermissionsSnapshot next = read();
    if (next == m_snapshot)
        return m_snapshot;
    Log::perms().notice(QStringLiteral("snapshot mic=%1 ax=%2 input=%3")
                            .arg(caseName(next.microphone), caseName(next.accessibility),
                                 caseName(next.inputMonitoring)));
    m_snapshot = next;
    emit snapshotChanged();
    QMetaObject::invokeMethod(this, [this, next] { emit onSnapshotChange(next); }, Qt::QueuedConnection);
    return next;
}

void PermissionsManager::startAutoRefresh(int intervalMs)
{
    if (m_pollTimer)
        return;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(intervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &PermissionsManager::refresh);
    m_pollTimer->start();
}

void PermissionsManager::stopAutoRefresh()
{
    delete m_pollTimer;
}

void PermissionsManager::holdPolling()
{
    ++m_pollHolders;
    refresh();
    startAutoRefresh(pollIntervalMs);
}

void PermissionsManager::releasePolling()
{
    if (m_pollHolders == 0)
        return;
    if (--m_pollHolders == 0)
        stopAutoRefresh();
}

void PermissionsManager::requestMicrophone()
{
    Log::perms().notice(QStringLiteral("requesting Microphone access (no system prompt on Linux)"));
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void PermissionsManager::requestInputMonitoring()
{
    Log::perms().notice(QStringLiteral("requesting Input Monitoring access (nothing to ask on Linux: keys are "
                                       "seen through X11, or through /dev/input for members of the input group)"));
}

void PermissionsManager::requestAccessibility()
{
    if (!m_bus) {
        Log::perms().notice(QStringLiteral("requesting Accessibility access (no accessibility bus to switch on)"));
        return;
    }
    Log::perms().notice(QStringLiteral("requesting Accessibility access (switching the AT-SPI bus on)"));
    m_bus->enable();
}

void PermissionsManager::requestMissingPermissions()
{
    if (m_snapshot.microphone != PermissionStatus::granted)
        requestMicrophone();
    if (m_snapshot.inputMonitoring != PermissionStatus::granted)
        requestInputMonitoring();
    if (m_snapshot.accessibility != PermissionStatus::granted || !accessibilityBusEnabled())
        requestAccessibility();
}

void PermissionsManager::openSystemSettings(PrivacyPane pane)
{
    Log::perms().notice(QStringLiteral("privacy pane %1 asked: showing the in-app explanation").arg(caseName(pane)));
    emit privacyPaneRequested(pane);
}

QString PermissionsManager::explanation(PrivacyPane pane)
{
    switch (pane) {
    case PrivacyPane::microphone:
        return QStringLiteral("Linux asks no permission for the microphone: Murvane records through PulseAudio "
                              "or PipeWire. If nothing is recorded, check the input device and its volume in your "
                              "sound settings.");
    case PrivacyPane::accessibility:
        return QStringLiteral("Murvane pastes by pressing Ctrl+V for you. On X11 it does this through the XTest "
                              "extension; elsewhere it needs write access to /dev/uinput (for example a udev rule "
                              "that gives it to your user). To learn from your edits it reads the focused text "
                              "field over the accessibility bus, which Murvane switches on.");
    case PrivacyPane::inputMonitoring:
        return QStringLiteral("Murvane watches the dictation key. On X11 it sees the key through the X server. On "
                              "Wayland it reads the keyboards under /dev/input, which needs membership of the "
                              "\"input\" group: run \"sudo usermod -aG input $USER\", then log out and back in.");
    }
    return {};
}

} // namespace murvane
