#pragma once
// Whether the chosen speech-to-text provider and clean-up engine can work as things stand: a key
// the keyring lacks, keeps locked away or the provider refused, no keyring service answering (or
// none at all), the Murvane cloud in a build that cannot sign in or while signed out, the
// on-device provider without its engine or model, or not known yet while the keyring has not
// answered. The judgement is pure (settings, session, what the keyring said of each item, the
// on-device engine and model); the texts the status, Home, the tray, a failed take, the overlay
// and the settings page show come from here.

#include "Settings/CleanupEngine.h"
#include "Settings/CleanupLevel.h"
#include "Settings/STTProvider.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

// A provider's name as the user knows it and the keyring account its key is read from.
struct ProviderKey {
    QString name;    // "Deepgram", "office server"
    QString account; // "deepgram-api-key"
    QString kind;    // "key", or "token" for the office server
    QString subject; // how a sentence starts with it: "Deepgram", "The office server"
};

struct ProviderReadiness {
    // checking: the keyring has not answered yet (nothing is known). keyringLocked: the key's item
    // (or the cloud's session) is there but in a locked collection (it is not missing).
    // keyringService: no keyring service answers on the session bus. keyringSilent: the service
    // there did not answer. keyRefused: the provider refused the key a take sent (HTTP 401), and
    // the keyring has not changed since.
    enum class Need {
        nothing,
        checking,
        key,
        keyRefused,
        accountService,
        signIn,
        keyringLocked,
        keyringService,
        keyringSilent,
        onDeviceEngine,
        onDeviceModel,
    };
    // What the keyring said when it was last asked.
    enum class Keyring { answering, noService, silent };

    // What the transcription lacks.
    Need need = Need::nothing;
    STTProvider provider = STTProvider::qorCloud;
    // Clean-up is on, the provider leaves it to the engine, and the engine's key is missing.
    bool cleanupKeyMissing = false;
    // Clean-up is on and the engine's key is in a locked keyring: a take asks to unlock it.
    bool cleanupKeyLocked = false;
    CleanupEngine cleanupEngine = CleanupEngine::grok;

    bool ready() const { return need == Need::nothing; }
    bool checking() const { return need == Need::checking; }
    bool operator==(const ProviderReadiness &) const = default;

    // The key each provider or engine reads; none for those without one (the cloud, whose token
    // the app keeps itself, and on-device).
    static std::optional<ProviderKey> keyOf(STTProvider provider);
    static std::optional<ProviderKey> keyOf(CleanupEngine engine);
    // The keyring accounts whose presence decides the readiness with these settings.
    static QStringList accountsToCheck(STTProvider provider, CleanupLevel level, CleanupEngine engine);

    struct Inputs {
        STTProvider provider = STTProvider::qorCloud;
        CleanupLevel cleanupLevel = CleanupLevel::off;
        CleanupEngine cleanupEngine = CleanupEngine::grok;
        bool accountService = true;
        bool signedIn = false;
        // The stored session has been looked for; when the keyring could not hand it over, why
        // (a KeychainError code).
        bool sessionKnown = true;
        std::optional<int> sessionReadFailure;
        // The keyring has answered a read of the accounts to check at least once.
        bool keyringAnswered = true;
        Keyring keyring = Keyring::answering;
        // Accounts known to have no item (or an empty one). An account the keyring could not be
        // asked about is not in here: it is not claimed missing. The cloud's stored token counts
        // as signed in (a take sends it).
        QSet<QString> missingAccounts;
        // Accounts whose items are only in locked collections.
        QSet<QString> lockedAccounts;
        // Accounts whose key a provider refused since the keyring last changed.
        QSet<QString> refusedAccounts;
        // The on-device engine is in this build, and its model in the model folder.
        bool onDeviceEngine = true;
        bool onDeviceModel = true;
    };
    static ProviderReadiness judge(const Inputs &inputs);

    // --- Texts; each is empty while there is nothing to say ---
    // The tray's line after "Can't transcribe · " (while checking, the whole line).
    QString statusDetail() const;
    // The sidebar card's short second line.
    QString shortHint() const;
    // Home's panel.
    QString headline() const;
    QString subline() const;
    // The take's error when this is why it failed, and its short form for the overlay (what to do,
    // where to read more).
    QString takeError() const;
    QString takeErrorBrief() const;
    // Under the clean-up level on the settings page (and on Home when the key is locked).
    QString cleanupNotice() const;
    // After the tray's "Ready" line: what clean-up lacks.
    QString cleanupStatus() const;
    // A take's error, and its overlay form, when the provider refused the key it was sent (another
    // try sends the same key); empty for a provider without a key.
    static QString keyRefused(STTProvider provider);
    static QString keyRefusedBrief(STTProvider provider);
    // When the provider refused the request for another reason than the key (HTTP 403: the key's
    // project lacks the model, say), with the provider's own reason where it gave one.
    static QString requestRefused(STTProvider provider, int status, const QString &reason);
    // When the provider accepted the connection and never answered.
    static QString noAnswer(STTProvider provider);
};

} // namespace murvane
