#pragma once
// Desktop accessibility switched on for a test, as the app switches it on: the session's
// accessibility bus launcher (org.a11y.Bus) is asked to set org.a11y.Status IsEnabled, and every
// toolkit in the session joins the accessibility bus. When no launcher runs, one of the test's own
// is started, keeping its settings in memory. Undone on destruction: IsEnabled goes back to what it
// was and only a launcher started here is stopped.

#include <QProcess>
#include <QString>

#include <optional>

namespace murvane::test {

class AccessibilityBusSession final {
public:
    AccessibilityBusSession() = default;
    ~AccessibilityBusSession();
    AccessibilityBusSession(const AccessibilityBusSession &) = delete;
    AccessibilityBusSession &operator=(const AccessibilityBusSession &) = delete;

    // Reaches or starts the launcher and switches accessibility on; false with error() when not.
    bool start();
    QString error() const { return m_error; }

    // Whether a launcher owns org.a11y.Bus on the session bus.
    static bool launcherRuns();
    // The launcher's IsEnabled; none when it does not answer.
    static std::optional<bool> isEnabled();
    static bool setEnabled(bool on);
    // Kills the accessibility bus's daemon (the launcher's child), as when it crashes; true once it
    // has gone. The launcher stays, starting no other.
    static bool killBus();

private:
    bool fail(const QString &why);

    QProcess m_launcher;
    std::optional<bool> m_enabledBefore;
    QString m_error;
};

} // namespace murvane::test
