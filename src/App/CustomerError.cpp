/*
 * Turns a transcription error into the one sentence a failed take shows, and holds the fixed texts
 * the coordinator shows for empty takes, the microphone and paste outcomes. explain and message
 * walk the same checks in the same order: what the provider lacked (lacked), a key refused with
 * 401, a request refused with 403, an unreadable on-device model, the cloud's sign-in, then
 * network failures, and last the generic text. explain adds a short overlay form only where one
 * exists, else leaves the brief empty and returns message's text. Nothing here keeps state between
 * calls.
 */
#include "App/CustomerError.h"

#include "App/KeyringReadError.h"
#include "App/ProviderReadiness.h"
#include "Network/HttpFailure.h"
#include "Support/AppPaths.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Providers/Deepgram/DeepgramBatchClient.h"
#include "Providers/Groq/GroqBatchClient.h"
#include "Providers/OfficeServer/OfficeServerBatchClient.h"
#include "Providers/Whisper/WhisperEngineError.h"
#include "Providers/Whisper/WhisperLocalClient.h"
#include "Providers/Xai/GrokBatchClient.h"
#include "Transcription/LiveStreamError.h"

namespace murvane::CustomerError {

namespace {

QString busy()
{
    return QStringLiteral("Busy right now \u2014 try again in a moment.");
}

QString signInAgain()
{
    return QStringLiteral("Please sign in again.");
}

// Busy and rate-limited ask for a retry, a missing or refused token asks for a sign-in, an
// over-long take asks for a shorter one, and the rest fall to the generic text. With no default
// label, a compiler that warns on unhandled enum values flags any kind not listed here.
QString cloudMessage(const QORCloudError &error)
{
    switch (error.kind) {
    case QORCloudError::Kind::busy:
    case QORCloudError::Kind::rateLimited:
        return busy();
    case QORCloudError::Kind::missingToken:
    case QORCloudError::Kind::unauthorized:
        return signInAgain();
    case QORCloudError::Kind::audioTooLong:
        return QStringLiteral("That was too long \u2014 try a shorter take.");
    case QORCloudError::Kind::unknown:
    case QORCloudError::Kind::badBaseURL:
    case QORCloudError::Kind::invalidWav:
    case QORCloudError::Kind::transcriptionFailed:
    case QORCloudError::Kind::notConfigured:
    case QORCloudError::Kind::decode:
        break;
    }
    return genericFailure();
}

} // namespace

// What the provider lacked, when the error says so: the take's error then reads as the status.
static std::optional<ProviderReadiness::Need> lacked(const TranscriptionError &error, STTProvider provider)
{
    using Need = ProviderReadiness::Need;
    // Keyring failures come first and count for any provider, since the key could not even be
    // read.
    if (const auto *keyring = error.as<KeyringReadError>()) {
        switch (keyring->kind) {
        case KeyringReadError::Kind::locked:
            return Need::keyringLocked;
        case KeyringReadError::Kind::noService:
            return Need::keyringService;
        case KeyringReadError::Kind::noAnswer:
            return Need::keyringSilent;
        }
    }
    // A missing key counts as lacked only for a provider ProviderReadiness::keyOf gives a key for;
    // otherwise the later checks decide the text.
    if (isMissingKey(error) && ProviderReadiness::keyOf(provider))
        return Need::key;
    // Both the local client's error and the engine's own error can name a missing engine or model;
    // a load or transcription failure is not something the provider lacks, so it gives nothing
    // here.
    if (const auto *whisper = error.as<WhisperLocalClient::WhisperError>()) {
        switch (*whisper) {
        case WhisperLocalClient::WhisperError::engineMissing:
            return Need::onDeviceEngine;
        case WhisperLocalClient::WhisperError::modelNotDownloaded:
            return Need::onDeviceModel;
        }
    }
    if (const auto *engine = error.as<WhisperEngineError>()) {
        switch (engine->kind) {
        case WhisperEngineError::Kind::engineMissing:
            return Need::onDeviceEngine;
        case WhisperEngineError::Kind::modelMissing:
            return Need::onDeviceModel;
        case WhisperEngineError::Kind::loadFailed:
        case WhisperEngineError::Kind::transcriptionFailed:
            break;
        }
    }
    return std::nullopt;
}

// Example: a Groq 401 with a provider keyOf gives a key for skips lacked and returns keyRefused
// with its brief; the same 401 for a provider without a key falls through to message, which ends
// on the generic text.
Explained explain(const TranscriptionError &error, bool accountService, STTProvider provider)
{
    if (const auto need = lacked(error, provider)) {
        ProviderReadiness readiness;
        readiness.need = *need;
        readiness.provider = provider;
        return {readiness.takeError(), readiness.takeErrorBrief()};
    }
    if (isRefusedKey(error) && ProviderReadiness::keyOf(provider))
        return {ProviderReadiness::keyRefused(provider), ProviderReadiness::keyRefusedBrief(provider)};
    if (const auto refused = refusedRequest(error))
        return {ProviderReadiness::requestRefused(provider, refused->first, refused->second), {}};
    // loadFailed is caught here before the last line, so message's own loadFailed branch can call
    // back into explain without looping.
    if (const auto *engine = error.as<WhisperEngineError>(); engine && engine->kind == WhisperEngineError::Kind::loadFailed)
        return {QStringLiteral("Couldn't transcribe: the on-device engine can't read the model file. Replace it with "
                               "a GGML model file as the section \u201COn-device transcription (Whisper)\u201D of %1 "
                               "says.")
                    .arg(AppPaths::readmeReference()),
                QStringLiteral("The on-device model file is unreadable: see \u201COn-device transcription "
                               "(Whisper)\u201D in the README.")};
    // Without an account service a missing or refused cloud sign-in names that need, with its
    // brief, instead of asking for a sign-in; with one, message asks for the sign-in.
    if (const auto *cloud = error.as<QORCloudError>();
        cloud && !accountService
        && (cloud->kind == QORCloudError::Kind::missingToken || cloud->kind == QORCloudError::Kind::unauthorized)) {
        ProviderReadiness readiness;
        readiness.need = ProviderReadiness::Need::accountService;
        return {readiness.takeError(), readiness.takeErrorBrief()};
    }
    // Every other case has no short form: the empty brief tells the overlay to show the message
    // itself.
    return {message(error, accountService, provider), {}};
}

QString message(const TranscriptionError &error, bool accountService, STTProvider provider)
{
    if (const auto need = lacked(error, provider)) {
        ProviderReadiness readiness;
        readiness.need = *need;
        readiness.provider = provider;
        return readiness.takeError();
    }
    if (isRefusedKey(error) && ProviderReadiness::keyOf(provider))
        return ProviderReadiness::keyRefused(provider);
    if (const auto refused = refusedRequest(error))
        return ProviderReadiness::requestRefused(provider, refused->first, refused->second);
    // Reuses explain's text for an unreadable model file so both give the same sentence; explain
    // returns it before it would call message again.
    if (const auto *engine = error.as<WhisperEngineError>(); engine && engine->kind == WhisperEngineError::Kind::loadFailed)
        return explain(error, accountService, provider).message;
    // A cloud error that reaches this point ends here: a sign-in need becomes noAccountService
    // when there is no account service, every other case goes to cloudMessage.
    if (const auto *cloud = error.as<QORCloudError>()) {
        const bool needsSignIn
            = cloud->kind == QORCloudError::Kind::missingToken || cloud->kind == QORCloudError::Kind::unauthorized;
        return needsSignIn && !accountService ? noAccountService() : cloudMessage(*cloud);
    }
    // Only transport kinds say the network is the problem; a protocol error or a refused
    // redirect is a failed transcription like any other. A server that took the request and never
    // answered is not the network's fault.
    if (const auto *failure = error.as<HttpFailure>(); failure && failure->kind == HttpFailure::Kind::timedOut)
        return ProviderReadiness::noAnswer(provider);
    if (const auto *failure = error.as<HttpFailure>(); failure && failure->isUrlLoading())
        return QStringLiteral("No internet connection.");
    return genericFailure();
}

bool isMissingKey(const TranscriptionError &error)
{
    // The null pointer argument only carries the type E, so one generic lambda checks each
    // client's error for its missingAPIKey kind.
    const auto missing = [&error]<typename E>(const E *) {
        const E *found = error.as<E>();
        return found && found->kind == E::Kind::missingAPIKey;
    };
    // A MissingKeyError counts whatever it holds; the three batch clients and the live stream
    // count only with their missingAPIKey kind.
    return error.as<MissingKeyError>() || missing(static_cast<const DeepgramBatchClient::BatchError *>(nullptr))
        || missing(static_cast<const GroqBatchClient::BatchError *>(nullptr))
        || missing(static_cast<const GrokBatchClient::BatchError *>(nullptr))
        || missing(static_cast<const LiveStreamError *>(nullptr));
}

bool isRefusedKey(const TranscriptionError &error)
{
    // Only a 401 says the key is bad: a 403 comes for a valid key too (Deepgram's, whose project
    // lacks the model). The office server's token is all it checks: it refuses with either.
    const auto refused = [&error]<typename E>(const E *) {
        const E *found = error.as<E>();
        return found && found->kind == E::Kind::httpStatus && found->status == 401;
    };
    // The office server is checked apart because it counts 403 as well as 401.
    const auto *office = error.as<OfficeServerBatchClient::BatchError>();
    return refused(static_cast<const DeepgramBatchClient::BatchError *>(nullptr))
        || refused(static_cast<const GroqBatchClient::BatchError *>(nullptr))
        || refused(static_cast<const GrokBatchClient::BatchError *>(nullptr))
        || (office && office->kind == OfficeServerBatchClient::BatchError::Kind::httpStatus
            && (office->status == 401 || office->status == 403));
}

// Only the three keyed batch clients are asked, and only for a 403: a Deepgram 403 with reason R
// yields {403, R}. The office server's 403 is never asked here, as isRefusedKey already counts it.
std::optional<std::pair<int, QString>> refusedRequest(const TranscriptionError &error)
{
    std::optional<std::pair<int, QString>> found;
    const auto refused = [&error, &found]<typename E>(const E *) {
        const E *status = error.as<E>();
        if (status && status->kind == E::Kind::httpStatus && status->status == 403)
            found = std::pair(status->status, status->reason);
    };
    refused(static_cast<const DeepgramBatchClient::BatchError *>(nullptr));
    refused(static_cast<const GroqBatchClient::BatchError *>(nullptr));
    refused(static_cast<const GrokBatchClient::BatchError *>(nullptr));
    return found;
}

// Only unauthorized counts: a missing token means none was sent, so nothing was refused.
bool isRefusedSession(const TranscriptionError &error)
{
    const auto *cloud = error.as<QORCloudError>();
    return cloud && cloud->kind == QORCloudError::Kind::unauthorized;
}

// Sets only the need, leaving the provider as ProviderReadiness defaults it.
QString noAccountService()
{
    ProviderReadiness readiness;
    readiness.need = ProviderReadiness::Need::accountService;
    return readiness.takeError();
}

QString genericFailure()
{
    return QStringLiteral("Couldn't transcribe that \u2014 try again.");
}

QString emptyTake()
{
    return QStringLiteral("No sound was recorded. Check in your sound settings that the input device is not muted "
                          "and that the right microphone is selected.");
}

// The description is appended as given; an empty one leaves the prefix with its trailing space.
QString microphoneUnavailable(const QString &description)
{
    return QStringLiteral("Microphone unavailable: ") + description;
}

QString leftOnClipboard()
{
    return QStringLiteral("Not pasted here: it's on the clipboard. Press Ctrl+V (Ctrl+Shift+V in a terminal).");
}

QString notPastedNorOnClipboard()
{
    return QStringLiteral("Not pasted here, and the clipboard holds something else now: copy it from History.");
}

QString pasteUnconfirmed()
{
    return QStringLiteral("Sent, but not confirmed: a clipboard manager answered for Murvane, so it can't tell whether "
                          "the text landed. If it didn't, copy it from History.");
}

QString pasteUnconfirmedBrief()
{
    return QStringLiteral("Sent, not confirmed. If it didn't land, copy it from History.");
}

QString withheldFrom(PasteWithheld where)
{
    // PasteWithheld::no means nothing was withheld, so it falls to the plain clipboard text below.
    switch (where) {
    case PasteWithheld::no:
        break;
    case PasteWithheld::passwordField:
        return QStringLiteral("Not typed into a password field: it's on the clipboard. Press Ctrl+V where you want it.");
    case PasteWithheld::keyringPrompt:
        return QStringLiteral("Not typed: a password prompt holds the keyboard, so it's on the clipboard. Answer or "
                              "cancel the prompt, then press Ctrl+V where you want it.");
    case PasteWithheld::keyboardHeld:
        return QStringLiteral("Not typed: an open menu or another program holds the keyboard, so it's on the "
                              "clipboard. Press Ctrl+V where you want it.");
    }
    return leftOnClipboard();
}

} // namespace murvane::CustomerError
