/*
 * Turns a snapshot of settings, session state and keyring answers into one ProviderReadiness, then
 * words it for each place it is shown. judge checks the transcription side first and sets at most
 * one Need. It goes by the cloud's sign-in path, a keyed provider's keyring account, or the
 * on-device engine and model. It then flags the clean-up engine's key as missing or locked,
 * separately from that Need. Each text method switches on the Need and returns an empty string for
 * nothing. The static texts for a refused or unanswered request take the provider directly and
 * need no judgement.
 */
#include "App/ProviderReadiness.h"

#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"

namespace murvane {

namespace {

// The longer texts use this form; the overlay's shorter seeSection form leaves out the document
// reference.
QString quotedSection(const char *section)
{
    return QStringLiteral("the section \u201C%1\u201D of %2").arg(QString::fromUtf8(section), AppPaths::readmeReference());
}

// The overlay's short pointer: "see “Provider API keys” in the README".
QString seeSection(const char *section)
{
    return QStringLiteral("see \u201C%1\u201D in the README").arg(QString::fromUtf8(section));
}

// Both on-device Needs point at this one heading, in the long texts and the short ones.
const char onDeviceSection[] = "On-device transcription (Whisper)";

// Whether the provider hands its text to the clean-up engine (the cloud and the office server
// clean on their own servers).
bool usesCleanupEngine(STTProvider provider)
{
    // accountsToCheck and judge both ask this. With either of these two providers, no clean-up
    // account is listed and both clean-up flags stay false.
    return provider != STTProvider::qorCloud && provider != STTProvider::officeServer;
}

// "account deepgram-api-key of service com.orlwen.Murvane"
QString entry(const ProviderKey &key)
{
    // The service name comes from KeychainAccounts, the same service the readiness watch peeks
    // under.
    return QStringLiteral("account ") + key.account + QStringLiteral(" of service ") + KeychainAccounts::service;
}

// How to unlock a keyring: the desktop asks for its password when an app reads a locked item.
QString unlockAdvice()
{
    return QStringLiteral("Unlock it in the password prompt your desktop shows when Murvane reads it, or in "
                          "your keyring manager (Passwords and Keys), then dictate again.");
}

// Where a keyring comes from on a desktop that has none running.
QString keyringServiceAdvice()
{
    return QStringLiteral("Start your desktop's keyring (GNOME Keyring, KWallet, or KeePassXC with its Secret "
                          "Service on), as %1 says.")
        .arg(quotedSection("Provider API keys"));
}

// "The office server" in the middle of a sentence.
QString midSentence(const QString &subject)
{
    // Only a subject that starts with "The " is lowered. "The office server" keeps everything from
    // index 3 (" office server") behind "the". A bare provider name comes back unchanged.
    return subject.startsWith(QLatin1String("The ")) ? QStringLiteral("the") + subject.mid(3) : subject;
}

// What a take of the provider reads from the keyring: "the Deepgram key", "your Murvane cloud
// sign-in" (the session, or the token stored with it).
QString secretOf(STTProvider provider)
{
    // A keyed provider reads as name and kind, so the office server's becomes "the office server
    // token". judge sets the keyring Needs only for the cloud or a keyed provider, so the fallback
    // below is reached for the cloud.
    if (const auto key = ProviderReadiness::keyOf(provider))
        return QStringLiteral("the %1 %2").arg(key->name, key->kind);
    return QStringLiteral("your Murvane cloud sign-in");
}

// "Deepgram", "The office server", "The Murvane cloud", "The on-device engine".
QString subjectOf(STTProvider provider)
{
    if (const auto key = ProviderReadiness::keyOf(provider))
        return key->subject;
    // Only the cloud and on-device have no key, so anything else reaching this line is on-device.
    return provider == STTProvider::qorCloud ? QStringLiteral("The Murvane cloud")
                                             : QStringLiteral("The on-device engine");
}

} // namespace

std::optional<ProviderKey> ProviderReadiness::keyOf(STTProvider provider)
{
    // Shared by every entry except the office server, whose kind is "token".
    const QString key = QStringLiteral("key");
    switch (provider) {
    case STTProvider::grok:
        // Fields in ProviderKey's order: name, account, kind, then the subject a sentence starts
        // with.
        return ProviderKey{QStringLiteral("xAI"), KeychainAccounts::xaiApiKey, key, QStringLiteral("xAI")};
    case STTProvider::deepgram:
        return ProviderKey{QStringLiteral("Deepgram"), KeychainAccounts::deepgramApiKey, key,
                           QStringLiteral("Deepgram")};
    // Both models of this provider read one account, so a key stored once serves either.
    case STTProvider::groqTurbo:
    case STTProvider::groqLargeV3:
        return ProviderKey{QStringLiteral("Groq"), KeychainAccounts::groqApiKey, key, QStringLiteral("Groq")};
    case STTProvider::officeServer:
        // The only entry whose subject differs from its name, because it needs "The" at a
        // sentence's start.
        return ProviderKey{QStringLiteral("office server"), KeychainAccounts::officeServerToken,
                           QStringLiteral("token"), QStringLiteral("The office server")};
    // No ProviderKey here: accountsToCheck and judge handle the cloud's stored token themselves,
    // and on-device reads nothing.
    case STTProvider::whisperLocal:
    case STTProvider::qorCloud:
        break;
    }
    return std::nullopt;
}

// Each clean-up engine reuses the transcription provider's key for the same service, so one stored
// key serves both; apple reads none.
std::optional<ProviderKey> ProviderReadiness::keyOf(CleanupEngine engine)
{
    switch (engine) {
    case CleanupEngine::grok:
        return keyOf(STTProvider::grok);
    case CleanupEngine::groq:
        // Either model of this provider gives the same account, so groqTurbo stands for both.
        return keyOf(STTProvider::groqTurbo);
    case CleanupEngine::apple:
        break;
    }
    return std::nullopt;
}

// Accounts come in a fixed order: the provider's own, then the cloud token, then the clean-up key
// unless it is already listed. Example: provider grok with clean-up on engine grok gives one
// account, the xAI key, not two.
QStringList ProviderReadiness::accountsToCheck(STTProvider provider, CleanupLevel level, CleanupEngine engine)
{
    QStringList accounts;
    if (const auto key = keyOf(provider))
        accounts.append(key->account);
    if (provider == STTProvider::qorCloud)
        accounts.append(KeychainAccounts::qorCloudToken);
    // Clean-up off, or a provider that cleans on its own servers, adds no account.
    if (level != CleanupLevel::off && usesCleanupEngine(provider)) {
        if (const auto key = keyOf(engine); key && !accounts.contains(key->account))
            accounts.append(key->account);
    }
    return accounts;
}

ProviderReadiness ProviderReadiness::judge(const Inputs &in)
{
    ProviderReadiness readiness;
    readiness.provider = in.provider;
    readiness.cleanupEngine = in.cleanupEngine;
    // What the keyring said, when the take needs it: nothing while it has not answered.
    const auto keyringNeed = [&in]() -> std::optional<Need> {
        switch (in.keyring) {
        case Keyring::noService:
            return Need::keyringService;
        case Keyring::silent:
            return Need::keyringSilent;
        case Keyring::answering:
            break;
        }
        if (!in.keyringAnswered)
            return Need::checking;
        return std::nullopt;
    };
    const auto key = keyOf(in.provider);
    if (in.provider == STTProvider::qorCloud) {
        const QString &token = KeychainAccounts::qorCloudToken;
        // The keyring counts as absent when either the watch's last peek or the session's own read
        // failed as Unavailable.
        const bool noKeyring = in.keyring == Keyring::noService
            || in.sessionReadFailure == std::optional<int>(KeychainError::Unavailable);
        // Signed in leaves need at nothing even with the keyring locked or gone, because takes use
        // the session in memory.
        if (in.signedIn) {
            // The session in memory is all a take needs.
        } else if (!in.accountService && (noKeyring || in.missingAccounts.contains(token))) {
            readiness.need = Need::accountService;
        } else if (!in.sessionKnown) {
            readiness.need = Need::checking;
        } else if (noKeyring) {
            readiness.need = Need::keyringService;
        } else if (in.sessionReadFailure == std::optional<int>(KeychainError::Locked) || in.lockedAccounts.contains(token)) {
            readiness.need = Need::keyringLocked;
        } else if (in.sessionReadFailure) {
            readiness.need = Need::keyringSilent;
        } else if (const auto need = keyringNeed()) {
            readiness.need = *need;
        } else if (in.missingAccounts.contains(token)) {
            readiness.need = Need::signIn;
        }
    } else if (key) {
        // The keyring's own state comes first, then missing, locked and refused in that order, so
        // an account in several sets reports the earliest.
        if (const auto need = keyringNeed())
            readiness.need = *need;
        else if (in.missingAccounts.contains(key->account))
            readiness.need = Need::key;
        else if (in.lockedAccounts.contains(key->account))
            readiness.need = Need::keyringLocked;
        else if (in.refusedAccounts.contains(key->account))
            readiness.need = Need::keyRefused;
    } else if (in.provider == STTProvider::whisperLocal && !in.onDeviceEngine) {
        readiness.need = Need::onDeviceEngine;
    } else if (in.provider == STTProvider::whisperLocal && !in.onDeviceModel) {
        readiness.need = Need::onDeviceModel;
    }
    // The clean-up flags are judged apart from need, so a take can be ready while its clean-up key
    // is missing.
    if (in.cleanupLevel != CleanupLevel::off && usesCleanupEngine(in.provider)) {
        const auto key = keyOf(in.cleanupEngine);
        readiness.cleanupKeyMissing = key && in.missingAccounts.contains(key->account);
        // Missing wins over locked, so at most one of the two flags is ever set.
        readiness.cleanupKeyLocked = key && !readiness.cleanupKeyMissing && in.lockedAccounts.contains(key->account);
    }
    return readiness;
}

// Lower-case fragments, because each continues the tray's line; checking's text is the whole line,
// hence its capital and ellipsis.
QString ProviderReadiness::statusDetail() const
{
    switch (need) {
    case Need::nothing:
        break;
    case Need::checking:
        return QStringLiteral("Checking the keyring\u2026");
    case Need::key: {
        // judge sets key and keyRefused only when keyOf(provider) has a value, so this optional is
        // filled.
        const ProviderKey key = *keyOf(provider);
        return QStringLiteral("no %1 %2 in the keyring").arg(key.name, key.kind);
    }
    case Need::keyRefused: {
        const ProviderKey key = *keyOf(provider);
        // midSentence lowers a leading "The": the office server gives "the office server refused
        // its token".
        return QStringLiteral("%1 refused its %2").arg(midSentence(key.subject), key.kind);
    }
    case Need::keyringService:
        return QStringLiteral("no keyring service answers");
    case Need::keyringSilent:
        return QStringLiteral("the keyring does not answer");
    case Need::accountService:
        return QStringLiteral("this build can't sign in to the Murvane cloud");
    case Need::signIn:
        return QStringLiteral("sign in to use the Murvane cloud");
    case Need::keyringLocked:
        return QStringLiteral("the keyring is locked");
    case Need::onDeviceEngine:
        return QStringLiteral("this build has no on-device engine");
    case Need::onDeviceModel:
        return QStringLiteral("no on-device model");
    }
    return {};
}

// Capitalised with no final stop, to fit one line of the sidebar card.
QString ProviderReadiness::shortHint() const
{
    switch (need) {
    case Need::nothing:
        break;
    case Need::checking:
        return QStringLiteral("Reading the keyring");
    case Need::keyRefused: {
        const ProviderKey key = *keyOf(provider);
        // Uses the subject unlowered because it starts the line: "The office server refused its
        // token".
        return QStringLiteral("%1 refused its %2").arg(key.subject, key.kind);
    }
    case Need::keyringService:
        return QStringLiteral("No keyring service");
    case Need::keyringSilent:
        return QStringLiteral("Keyring not answering");
    case Need::key: {
        // One line of the narrow sidebar card.
        const ProviderKey key = *keyOf(provider);
        return QStringLiteral("No %1 %2").arg(key.name, key.kind);
    }
    case Need::accountService:
        return QStringLiteral("This build can't sign in");
    case Need::signIn:
        return QStringLiteral("Sign in to use the cloud");
    case Need::keyringLocked:
        return QStringLiteral("Keyring locked");
    case Need::onDeviceEngine:
        return QStringLiteral("No on-device engine");
    case Need::onDeviceModel:
        return QStringLiteral("No on-device model");
    }
    return {};
}

QString ProviderReadiness::headline() const
{
    switch (need) {
    case Need::nothing:
        break;
    case Need::checking:
        return QStringLiteral("Murvane is reading the keyring.");
    case Need::keyRefused: {
        const ProviderKey key = *keyOf(provider);
        return QStringLiteral("%1 refused the %2 in the keyring.").arg(key.subject, key.kind);
    }
    case Need::keyringService:
        return QStringLiteral("No keyring service answers.");
    case Need::keyringSilent:
        return QStringLiteral("The keyring does not answer.");
    case Need::key: {
        const ProviderKey key = *keyOf(provider);
        return QStringLiteral("%1 has no %2 in the keyring.").arg(key.subject, key.kind);
    }
    case Need::accountService:
        return QStringLiteral("This build can't use the Murvane cloud.");
    case Need::signIn:
        return QStringLiteral("Sign in to use the Murvane cloud.");
    case Need::keyringLocked:
        // secretOf gives "the office server token" for a keyed provider, or the sign-in wording
        // for the cloud.
        return QStringLiteral("The keyring holding %1 is locked.").arg(secretOf(provider));
    case Need::onDeviceEngine:
        return QStringLiteral("This build has no on-device engine.");
    case Need::onDeviceModel:
        return QStringLiteral("The on-device model is missing.");
    }
    return {};
}

QString ProviderReadiness::subline() const
{
    switch (need) {
    case Need::nothing:
        break;
    case Need::checking:
        return QStringLiteral("What your provider needs shows here once it answers.");
    case Need::keyRefused:
        return QStringLiteral("Put a valid one in %1, as %2 says.")
            .arg(entry(*keyOf(provider)), quotedSection("Provider API keys"));
    case Need::keyringService:
        return QStringLiteral("Murvane reads %1 from the Secret Service, and nothing offers it on this desktop. %2")
            .arg(secretOf(provider), keyringServiceAdvice());
    case Need::keyringSilent:
        return QStringLiteral("Murvane asked it for %1 and had no answer; it asks again when the keyring changes "
                              "or the window opens.")
            .arg(secretOf(provider));
    case Need::key:
        return QStringLiteral("Murvane reads it from %1: %2 shows how to put it there.")
            .arg(entry(*keyOf(provider)), quotedSection("Provider API keys"));
    case Need::accountService:
        return QStringLiteral("It can't sign in: choose another speech-to-text provider and put its key in the "
                              "keyring, as %1 says.")
            .arg(quotedSection("Choosing the providers"));
    case Need::signIn:
        return QStringLiteral("Open Account in the sidebar to sign in.");
    case Need::keyringLocked:
        // The same advice ends takeError's locked text, so Home and a failed take say the same
        // thing.
        return unlockAdvice();
    case Need::onDeviceEngine:
        return QStringLiteral("Murvane needs whisper.cpp when it is built: %1 says how. Or choose another "
                              "speech-to-text provider.")
            .arg(quotedSection(onDeviceSection));
    case Need::onDeviceModel:
        return QStringLiteral("Murvane never downloads it: put a GGML model file where %1 says.")
            .arg(quotedSection(onDeviceSection));
    }
    return {};
}

// Empty for nothing, checking and signIn: none of these produces a take's error text here.
QString ProviderReadiness::takeError() const
{
    switch (need) {
    case Need::nothing:
    case Need::checking:
    case Need::signIn:
        break;
    case Need::keyRefused:
        // Delegates to the static form, so this text matches the one built when a provider refuses
        // a key mid-take.
        return keyRefused(provider);
    case Need::keyringService:
        return QStringLiteral("Couldn't transcribe: no keyring service answers, so Murvane can't read %1. %2")
            .arg(secretOf(provider), keyringServiceAdvice());
    case Need::keyringSilent:
        return QStringLiteral("Couldn't transcribe: the keyring did not answer when Murvane asked it for %1. "
                              "Dictate again in a moment; if it keeps happening, log out and back in to restart it.")
            .arg(secretOf(provider));
    case Need::key: {
        const ProviderKey key = *keyOf(provider);
        return QStringLiteral("Couldn't transcribe: %1 has no %2 in the keyring. Murvane reads it from %3, as %4 says.")
            .arg(key.subject, key.kind, entry(key), quotedSection("Provider API keys"));
    }
    case Need::accountService:
        return QStringLiteral("This build of Murvane can't sign in to its cloud: choose another speech-to-text "
                              "provider and put its key in the keyring, as %1 says.")
            .arg(quotedSection("Choosing the providers"));
    case Need::keyringLocked:
        return QStringLiteral("Couldn't transcribe: the keyring holding %1 stayed locked. %2")
            .arg(secretOf(provider), unlockAdvice());
    case Need::onDeviceEngine:
        return QStringLiteral("Couldn't transcribe: this build of Murvane has no on-device engine. Build it with "
                              "whisper.cpp as %1 says, or choose another speech-to-text provider.")
            .arg(quotedSection(onDeviceSection));
    case Need::onDeviceModel:
        return QStringLiteral("Couldn't transcribe: the on-device model is missing. Put a GGML model file where %1 "
                              "says.")
            .arg(quotedSection(onDeviceSection));
    }
    return {};
}

// The overlay's short forms: each names what to do and points at a section through seeSection.
QString ProviderReadiness::takeErrorBrief() const
{
    switch (need) {
    case Need::nothing:
    case Need::checking:
    case Need::signIn:
        break;
    case Need::keyRefused:
        return keyRefusedBrief(provider);
    case Need::keyringService:
        return QStringLiteral("No keyring service answers: %1.").arg(seeSection("Provider API keys"));
    case Need::keyringSilent:
        return QStringLiteral("The keyring did not answer: dictate again in a moment.");
    case Need::key: {
        const ProviderKey key = *keyOf(provider);
        return QStringLiteral("No %1 %2 in the keyring: %3.").arg(key.name, key.kind, seeSection("Provider API keys"));
    }
    case Need::accountService:
        return QStringLiteral("This build can't sign in: choose another provider, %1.")
            .arg(seeSection("Choosing the providers"));
    case Need::keyringLocked:
        return QStringLiteral("The keyring is locked: unlock it, then dictate again.");
    case Need::onDeviceEngine:
        return QStringLiteral("No on-device engine in this build: %1.").arg(seeSection(onDeviceSection));
    case Need::onDeviceModel:
        return QStringLiteral("No on-device model: %1.").arg(seeSection(onDeviceSection));
    }
    return {};
}

// Locked is tested first, though judge never sets both flags. keyOf(cleanupEngine) is filled
// whenever either flag is set, because judge requires a key for both.
QString ProviderReadiness::cleanupNotice() const
{
    if (cleanupKeyLocked)
        return QStringLiteral("Clean-up waits for the keyring: %1's key is in a locked keyring. A take asks for its "
                              "password; or unlock it in your keyring manager (Passwords and Keys).")
            .arg(keyOf(cleanupEngine)->subject);
    if (!cleanupKeyMissing)
        return {};
    const ProviderKey key = *keyOf(cleanupEngine);
    return QStringLiteral("Clean-up is skipped: %1 has no key in the keyring (%2; %3 says how to put it there).")
        .arg(key.subject, entry(key), quotedSection("Provider API keys"));
}

// Only a locked key is shown here; a missing clean-up key gives an empty string.
QString ProviderReadiness::cleanupStatus() const
{
    if (cleanupKeyLocked)
        return QStringLiteral("clean-up key locked");
    return {};
}

// Empty for a keyless provider, so a caller may pass any provider.
QString ProviderReadiness::keyRefused(STTProvider provider)
{
    const auto key = keyOf(provider);
    if (!key)
        return {};
    return QStringLiteral("Couldn't transcribe: %1 refused the %2 in the keyring. Put a valid one in %3, as %4 says.")
        .arg(midSentence(key->subject), key->kind, entry(*key), quotedSection("Provider API keys"));
}

// Example: status 403 with reason "  model not found " gives "... refused the request (HTTP 403):
// “model not found”". A blank or whitespace-only reason ends with " without saying why." instead.
QString ProviderReadiness::requestRefused(STTProvider provider, int status, const QString &reason)
{
    const QString refused = QStringLiteral("Couldn't transcribe: %1 refused the request (HTTP %2)")
                                .arg(midSentence(subjectOf(provider)))
                                .arg(status);
    if (reason.trimmed().isEmpty())
        return refused + QStringLiteral(" without saying why.");
    return refused + QStringLiteral(": \u201C%1\u201D").arg(reason.trimmed());
}

// subjectOf covers keyless providers too, so the cloud and on-device get a text here, unlike
// keyRefused.
QString ProviderReadiness::noAnswer(STTProvider provider)
{
    return QStringLiteral("Couldn't transcribe: %1 did not answer in time. Try again in a moment.")
        .arg(midSentence(subjectOf(provider)));
}

// The subject is not lowered because it starts the overlay's sentence.
QString ProviderReadiness::keyRefusedBrief(STTProvider provider)
{
    const auto key = keyOf(provider);
    if (!key)
        return {};
    return QStringLiteral("%1 refused its %2: %3.").arg(key->subject, key->kind, seeSection("Provider API keys"));
}

} // namespace murvane
