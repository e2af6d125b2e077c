#pragma once
// Backs one "Check for Updates…" command: its enabled state mirrors the updater's.

#include <QObject>
#include <QPointer>

namespace murvane {

class Updater;

class CheckForUpdatesViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckForUpdatesViewModel)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    // Once the updater is gone, the command stays as it was and does nothing.
    explicit CheckForUpdatesViewModel(Updater &updater, QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    Q_INVOKABLE void checkForUpdates();

signals:
    void canCheckForUpdatesChanged();

private:
    void setCanCheckForUpdates(bool value);

    QPointer<Updater> m_updater;
    bool m_canCheckForUpdates = false;
};

} // namespace murvane
