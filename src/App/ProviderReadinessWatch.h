#pragma once
// Keeps the central state's provider readiness: judges again when the provider, the clean-up
// level or engine or the session changes, and after a take fails (its key may have gone). Which
// keyring items exist is read on a queue of its own, never on the main thread (the Secret Service
// may wait for an unlock).

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace murvane {

class AppState;
class KeychainStore;
class PostBox;
class SerialQueue;

class ProviderReadinessWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderReadinessWatch)

public:
    // A null keychain claims no key missing.
    ProviderReadinessWatch(AppState &state, std::shared_ptr<KeychainStore> keychain, QObject *parent = nullptr);
    ~ProviderReadinessWatch() override;

    // Judges at once from what is known, then again once the keyring has answered.
    void recheck();

signals:
    // The keyring answered (tests wait for it).
    void checked();

private:
    void judge();

    AppState &m_state;
    const std::shared_ptr<KeychainStore> m_keychain;
    const std::shared_ptr<PostBox> m_postBox;
    std::unique_ptr<SerialQueue> m_queue;
    quint64 m_asked = 0;
    QSet<QString> m_missing;
};

} // namespace murvane
