/*
 * Streams a take to Deepgram's live socket. It builds the listen URL from the config and hands the
 * socket work to LiveStreamClient through a profile. handleMessage folds each Results message into
 * a list of final segments plus the latest interim, under m_textLock, and posts the joined running
 * text. Once CloseStream has gone out, a Metadata message or a 1000 close ends the take; either
 * one counts as a drop while an interim result is still waiting for its final.
 */
#include "Providers/Deepgram/DeepgramRealtimeClient.h"

#include "Network/EncodedQuery.h"
#include "Providers/Deepgram/DeepgramStreamEvent.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Transcription/KeytermBuilder.h"

#include <utility>

namespace murvane {

namespace {

// Deepgram refuses the upgrade over these.
constexpr KeytermBuilder::Limits keytermLimits{.maxTerms = 100, .maxTotalTokens = 500};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Deepgram authorises with "Token", opens on the HTTP upgrade and is finished by a CloseStream
// text message; the three waits come straight from the config, in seconds.
LiveStreamClient::Profile profile(const DeepgramConfig &config)
{
    return {
        .authorizationScheme = "Token",
        .openedBy = LiveStreamClient::OpenedBy::upgrade,
        .finishMessage = QStringLiteral(R"({"type":"CloseStream"})"),
        .connectTimeout = config.connectTimeout,
        .finalTimeout = config.finalTimeout,
        .maxFinalWait = config.maxFinalWait,
        .log = {
            .startAborted = QStringLiteral("deepgram start aborted: "),
            .connecting = QStringLiteral("deepgram ws connecting url="),
            .connectFailed = QStringLiteral("deepgram ws error during connect: "),
            .opened = QStringLiteral("deepgram ws opened"),
            .connectTimedOut = QStringLiteral("deepgram ws connect TIMEOUT after %1s"),
            .finishSent = QStringLiteral("deepgram finalize sent (CloseStream)"),
            .closed = QStringLiteral("deepgram ws closed"),
            .sendError = QStringLiteral("deepgram send error: "),
        },
    };
}

} // namespace

QUrl DeepgramRealtimeClient::defaultBaseUrl()
{
    return QUrl(QStringLiteral("wss://api.deepgram.com"));
}

QUrl DeepgramRealtimeClient::makeURL(const DeepgramConfig &config, const QUrl &base)
{
    // The encoding is fixed to linear16, so the streamed PCM must be 16-bit linear at the
    // configured rate and channel count.
    EncodedQuery::Items items = {
        {QStringLiteral("model"), config.model},
        {QStringLiteral("encoding"), QStringLiteral("linear16")},
        {QStringLiteral("sample_rate"), QString::number(config.sampleRate)},
        {QStringLiteral("channels"), QString::number(config.channels)},
        {QStringLiteral("interim_results"), boolText(config.interimResults)},
        {QStringLiteral("smart_format"), boolText(config.smartFormat)},
    };
    // The same fit is computed again in streamUrl for its log line; both use the same terms and
    // limits, so the dropped count there matches what this URL leaves out.
    for (const QString &term : KeytermBuilder::fitted(config.keyterms, keytermLimits).terms)
        items.append({QStringLiteral("keyterm"), term});
    // Without a language Deepgram assumes English; "auto" asks for its multilingual model.
    const QString language = UnicodeText::trimmed(config.language.value_or(QString()));
    const bool detects = language.isEmpty() || language == QLatin1String("auto");
    // Unlike the batch client's detect_language, the live endpoint is asked for the "multi" model;
    // for example, a language of " fr " gives language=fr.
    items.append({QStringLiteral("language"), detects ? QStringLiteral("multi") : language});
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/listen"));
    return EncodedQuery::withItems(url, items);
}

DeepgramRealtimeClient::DeepgramRealtimeClient(QString apiKey, DeepgramConfig config, const HttpClient &http, QUrl baseURL)
    : LiveStreamClient(std::move(apiKey), http, std::move(baseURL), profile(config))
    , m_config(std::move(config))
{
}

DeepgramRealtimeClient::~DeepgramRealtimeClient()
{
    // Ends the session while this object is still whole; once this destructor returns, the text
    // members are gone and virtual calls no longer reach this class.
    endSession();
}

QUrl DeepgramRealtimeClient::streamUrl() const
{
    // Logged on each URL build, so every connection attempt notes any key terms that were cut.
    if (const qsizetype dropped = KeytermBuilder::fitted(m_config.keyterms, keytermLimits).dropped; dropped > 0)
        Log::stt().notice(QStringLiteral("deepgram keyterms: dropped %1 over Deepgram's limits").arg(dropped));
    return makeURL(m_config, baseURL());
}

void DeepgramRealtimeClient::handleMessage(const QByteArray &message)
{
    // Messages that do not decode are ignored without a log line.
    const Result<DeepgramStreamEvent, QString> event = DeepgramStreamEvent::decode(message);
    if (!event)
        return;
    // The summary comes after the last results of a CloseStream: the take is complete unless
    // those results left words interim.
    if (event.value().type == QLatin1String("Metadata") && finishSent()) {
        // Words still interim when the summary arrives were never finalised, so the take is marked
        // dropped but still ends.
        if (interimPending())
            markDropped(QStringLiteral("summary with the last words not finalised"));
        waits().markDone();
        return;
    }
    // Metadata before CloseStream also lands here and is ignored, as is every type other than
    // Results.
    if (event.value().type != QLatin1String("Results"))
        return;
    // A Results message without "is_final" is handled as interim.
    const bool isFinal = event.value().isFinal.value_or(false);
    const std::optional<QString> transcript = event.value().bestTranscript();
    if (!transcript) {
        // An empty final leaves the interim text in place, but that stretch is finalised.
        if (isFinal) {
            std::lock_guard lock(m_textLock);
            m_interimPending = false;
        }
        return;
    }

    QString running;
    {
        std::lock_guard lock(m_textLock);
        // Each non-empty message decides the flag: a final clears it and an interim sets it.
        m_interimPending = !isFinal;
        if (isFinal) {
            // For example, finals "hello" and "world" then interim "and" give "hello world and";
            // the next final replaces "and" with its own text.
            m_finalSegments.append(*transcript);
            m_latestInterim.clear();
        } else {
            m_latestInterim = *transcript;
        }
        // The text is joined under the lock but posted after it is released, so postText never
        // runs while m_textLock is held.
        running = joinedLocked();
    }
    if (!running.isEmpty())
        postText(running);
}

QString DeepgramRealtimeClient::joinedLocked() const
{
    QStringList parts = m_finalSegments;
    if (!m_latestInterim.isEmpty())
        parts.append(m_latestInterim);
    // Segments are joined with single spaces; trimming is left to snapshotText.
    return parts.join(QLatin1Char(' '));
}

QString DeepgramRealtimeClient::snapshotText() const
{
    std::lock_guard lock(m_textLock);
    return UnicodeText::trimmed(joinedLocked());
}

bool DeepgramRealtimeClient::interimPending() const
{
    std::lock_guard lock(m_textLock);
    return m_interimPending;
}

bool DeepgramRealtimeClient::isFinalClose(int closeCode) const
{
    constexpr int normalClosure = 1000;
    // Only a 1000 close with nothing left interim counts as the take's end; any other code, or a
    // 1000 close with interim pending, does not.
    return closeCode == normalClosure && !interimPending();
}

QString DeepgramRealtimeClient::givingUpText(qsizetype length)
{
    // The length is that of the text gathered when the finish wait gave up.
    return QStringLiteral("deepgram finalize: giving up (stalled, len=%1)").arg(length);
}

} // namespace murvane
