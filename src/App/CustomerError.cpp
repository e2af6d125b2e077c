#include "App/CustomerError.h"

#include "App/ProviderReadiness.h"
#include "Network/HttpFailure.h"
#include "Support/AppPaths.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Providers/Deepgram/DeepgramBatchClient.h"
#include "Providers/Groq/GroqBatchClient.h"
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

QString message(const TranscriptionError &error, bool accountService, STTProvider provider)
{
    if (isMissingKey(error) && ProviderReadiness::keyOf(provider)) {
        ProviderReadiness missing;
        missing.need = ProviderReadiness::Need::key;
        missing.provider = provider;
        return missing.takeError();
    }
    if (const auto *cloud = error.as<QORCloudError>()) {
        const bool needsSignIn
            = cloud->kind == QORCloudError::Kind::missingToken || cloud->kind == QORCloudError::Kind::unauthorized;
        return needsSignIn && !accountService ? noAccountService() : cloudMessage(*cloud);
    }
    // Only transport kinds say the network is the problem; a protocol error or a refused
    // redirect is a failed transcription like any other.
    if (const auto *failure = error.as<HttpFailure>(); failure && failure->isUrlLoading())
        return QStringLiteral("No internet connection.");
    return genericFailure();
}

bool isMissingKey(const TranscriptionError &error)
{
    const auto missing = [&error]<typename E>(const E *) {
        const E *found = error.as<E>();
        return found && found->kind == E::Kind::missingAPIKey;
    };
    return missing(static_cast<const DeepgramBatchClient::BatchError *>(nullptr))
        || missing(static_cast<const GroqBatchClient::BatchError *>(nullptr))
        || missing(static_cast<const GrokBatchClient::BatchError *>(nullptr))
        || missing(static_cast<const LiveStreamError *>(nullptr));
}

bool isRefusedSession(const TranscriptionError &error)
{
    const auto *cloud = error.as<QORCloudError>();
    return cloud && cloud->kind == QORCloudError::Kind::unauthorized;
}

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

QString microphoneUnavailable(const QString &description)
{
    return QStringLiteral("Microphone unavailable: ") + description;
}

QString leftOnClipboard()
{
    return QStringLiteral("Not pasted here: it's on the clipboard. Press Ctrl+V (Ctrl+Shift+V in a terminal).");
}

} // namespace murvane::CustomerError
