#pragma once
// Keeps the central state's provider readiness: judges again when the provider, the clean-up
// level or engine or the session changes, when the keyring announces a change, when the window or
// the tray menu opens (recheck()), and after a take ends (a success proves the key; a failure may
// mean it went; a refused key stays refused until the keyring changes). Which keyring items exist
// is read on a queue of its own, never on the main thread, and without unlocking anything: a
// locked item is "locked", neither present nor missing; a keyring that is not there or does not
// answer is said as such; until the first read answers, the status is "checking".

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

namespace murvane {

class AppState;
class EngineCache;
class KeychainStore;
class KeyringWatching;
class PostBox;
class SerialQueue;

class ProviderReadinessWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderReadinessWatch)

public:
    // A null keychain claims no key missing; a null watch leaves the rechecks to the app; null
    // engines take the on-device engine for present.
    ProviderReadinessWatch(AppState &state, std::shared_ptr<KeychainStore> keychain, KeyringWatching *keyringWatch,
                           std::shared_ptr<EngineCache> engines, QObject *parent = nullptr);
    ~ProviderReadinessWatch() override;

    // Judges at once from what is known, then again once the keyring has answered.
    void recheck();

signals:
    // The keyring answered (tests wait for it).
    void checked();

private:
    void judge();
    void takeEnded();
    void keyringChanged();

    AppState &m_state;
    const std::shared_ptr<KeychainStore> m_keychain;
    const std::shared_ptr<EngineCache> m_engines;
    // One read for a burst of announcements (storing an item announces it more than once).
    QTimer m_settle;
    const std::shared_ptr<PostBox> m_postBox;
    std::unique_ptr<SerialQueue> m_queue;
    quint64 m_asked = 0;
    QSet<QString> m_missing;
    QSet<QString> m_locked;
    QSet<QString> m_refused;
    QSet<QString> m_read; // the accounts the last read asked about
    int m_keyring = 0; // ProviderReadiness::Keyring
    bool m_onDeviceEngine = true;
    bool m_onDeviceModel = true;
};

} // namespace murvane
