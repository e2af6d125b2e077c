/*
 * Keeps a cached permissions snapshot and compares each fresh read from the checker against it.
 * After construction, only refresh() changes the cache: on a difference it logs, emits
 * snapshotChanged at once and queues onSnapshotChange with the new value. Polling runs on one
 * owned timer, started by holders and deleted when the last holder leaves. The request methods
 * log, switch the accessibility bus on or queue a refresh, and the bus's own signals are forwarded
 * unchanged.
 */
#include "App/PermissionsManager.h"

#include "Support/Log.h"

namespace murvane {

// m_snapshot is filled by read(), which goes through m_checker; this works only because m_checker
// is declared before m_snapshot, so reordering the fields would read through an empty pointer.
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

// Each call makes five fresh checker queries; nothing is cached here.
PermissionsSnapshot PermissionsManager::read() const
{
    PermissionsSnapshot snapshot;
    snapshot.microphone = m_checker->microphoneStatus();
    snapshot.accessibility = m_checker->accessibilityStatus();
    snapshot.inputMonitoring = m_checker->inputMonitoringStatus();
    snapshot.accessibilityScope = m_checker->accessibilityScope();
    snapshot.inputMonitoringScope = m_checker->inputMonitoringScope();
    return snapshot;
}

QString PermissionsManager::describe(const PermissionsSnapshot &snapshot)
{
    // A permission that works in X11 windows only says so after its status.
    const auto status = [](PermissionStatus status, PermissionScope scope) {
        // Scope is printed only for a granted status whose scope is not everywhere: the status
        // name followed by the scope name in parentheses. A status that is not granted prints its
        // name alone, whatever its scope.
        if (status == PermissionStatus::granted && scope != PermissionScope::everywhere)
            return caseName(status) + QLatin1Char('(') + caseName(scope) + QLatin1Char(')');
        return caseName(status);
    };
    return QStringLiteral("mic=%1 ax=%2 input=%3")
        .arg(caseName(snapshot.microphone), status(snapshot.accessibility, snapshot.accessibilityScope),
             status(snapshot.inputMonitoring, snapshot.inputMonitoringScope));
}

PermissionsSnapshot PermissionsManager::refresh()
{
    const PermissionsSnapshot next = read();
    // Equal snapshots return the stored one with no log and no signal, so a timer firing every
    // second stays silent while nothing changes.
    if (next == m_snapshot)
        return m_snapshot;
    Log::perms().notice(QStringLiteral("snapshot ") + describe(next));
    m_snapshot = next;
    // snapshotChanged is emitted synchronously, so bindings see the new values before refresh
    // returns; onSnapshotChange is posted with its own copy of next, so its handlers run later and
    // a newer refresh cannot alter what they receive.
    emit snapshotChanged();
    QMetaObject::invokeMethod(this, [this, next] { emit onSnapshotChange(next); }, Qt::QueuedConnection);
    return next;
}

void PermissionsManager::startAutoRefresh(int intervalMs)
{
    // A running timer keeps its interval, so a second call with another interval changes nothing;
    // the QPointer reads null again once the timer is deleted.
    if (m_pollTimer)
        return;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(intervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &PermissionsManager::refresh);
    m_pollTimer->start();
}

void PermissionsManager::stopAutoRefresh()
{
    // Deleting through the QPointer clears it, letting a later startAutoRefresh build a new timer;
    // with no timer this does nothing.
    delete m_pollTimer;
}

void PermissionsManager::holdPolling()
{
    // Every hold refreshes at once, but only the first starts a timer, since startAutoRefresh
    // returns early while one runs.
    ++m_pollHolders;
    refresh();
    startAutoRefresh(pollIntervalMs);
}

void PermissionsManager::releasePolling()
{
    // An unmatched release is ignored, so the count never drops below zero. With two holders, one
    // release leaves 1 and polling goes on; the second reaches 0 and deletes the timer.
    if (m_pollHolders == 0)
        return;
    if (--m_pollHolders == 0)
        stopAutoRefresh();
}

void PermissionsManager::requestMicrophone()
{
    Log::perms().notice(QStringLiteral("requesting Microphone access (no system prompt on Linux)"));
    // Queued rather than called, so the re-read and its signals come after this method has
    // returned.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void PermissionsManager::requestInputMonitoring()
{
    Log::perms().notice(QStringLiteral("requesting Input Monitoring access (nothing to ask on Linux: keys are "
                                       "seen through X11, or through /dev/input for members of the input group)"));
}

void PermissionsManager::requestAccessibility()
{
    // Without a bus only the log line is written; with one, the result arrives through the
    // forwarded bus signals.
    if (!m_bus) {
        Log::perms().notice(QStringLiteral("requesting Accessibility access (no accessibility bus to switch on)"));
        return;
    }
    Log::perms().notice(QStringLiteral("requesting Accessibility access (switching the AT-SPI bus on)"));
    m_bus->enable();
}

void PermissionsManager::requestMissingPermissions()
{
    // Decisions use the stored snapshot, not a fresh read, so a grant made since the last refresh
    // can still lead to a request.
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
        return QStringLiteral(
            "Murvane pastes by pressing Ctrl+V for you. On X11 it does this through the XTest extension; in a "
            "Wayland session that reaches X11 (XWayland) windows only. To paste into every window Murvane needs "
            "write access to /dev/uinput. This udev rule gives it to the \"input\" group:\n\n"
            "echo 'KERNEL==\"uinput\", GROUP=\"input\", MODE=\"0660\", OPTIONS+=\"static_node=uinput\"' "
            "| sudo tee /etc/udev/rules.d/60-murvane-uinput.rules\n"
            "sudo udevadm control --reload-rules\n"
            "sudo modprobe uinput\n"
            "sudo udevadm trigger --sysname-match=uinput\n"
            "sudo usermod -aG input $USER\n\n"
            "Then log out and back in. Until then, where the keys cannot reach the window in front, the text waits "
            "on the clipboard: press Ctrl+V (Ctrl+Shift+V in a terminal).\n\n"
            "Be aware: once you are in the input group, every program you run can read every keystroke, "
            "passwords included, and with this rule type as you.\n\n"
            "To learn from your edits Murvane reads the focused text field over the accessibility bus, which it "
            "switches on.");
    case PrivacyPane::inputMonitoring:
        return QStringLiteral(
            "Murvane watches the dictation key. On X11 it sees the key through the X server; in a Wayland session "
            "that sees it only while an X11 (XWayland) window is in front. To see the key in every window Murvane "
            "reads the keyboards under /dev/input, which needs membership of the \"input\" group:\n\n"
            "sudo usermod -aG input $USER\n\n"
            "Then log out and back in.\n\n"
            "Be aware: the input group lets every program you run read every keystroke, passwords included.");
    }
    return {};
}

} // namespace murvane
