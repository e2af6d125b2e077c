/*
 * Fills in LiveStreamClient's hooks for xAI's streaming endpoint. profile() fixes bearer auth,
 * opening by a handshake event, the audio.done finish message, the time-outs and the log texts,
 * and makeURL builds the socket URL from the config. handleMessage routes decoded events: the
 * handshake marks the stream open, an error marks the waits failed, and transcript events go into
 * the TranscriptReconciler. Every text read takes the reconciler's lock. Changed running text is
 * posted, and transcript.done marks the finish wait done.
 */
#include "Providers/Xai/GrokRealtimeClient.h"

#include "Network/EncodedQuery.h"
#include "Providers/Xai/GrokLanguage.h"
#include "Providers/Xai/GrokRealtimeEvent.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Transcription/KeytermBuilder.h"

#include <utility>

namespace murvane {

namespace {

// xAI refuses the upgrade over these.
constexpr KeytermBuilder::Limits keytermLimits{.maxTerms = 100, .maxTermLength = 50};

// The three time-outs are passed through from the config unchanged, in seconds.
LiveStreamClient::Profile profile(const GrokRealtimeConfig &config)
{
    return {
        .authorizationScheme = "Bearer",
        .openedBy = LiveStreamClient::OpenedBy::handshakeEvent,
        .finishMessage = QStringLiteral(R"({"type":"audio.done"})"),
        .connectTimeout = config.connectTimeout,
        .finalTimeout = config.finalTimeout,
        .maxFinalWait = config.maxFinalWait,
        .log = {
            .startAborted = QStringLiteral("ws start aborted: "),
            .connecting = QStringLiteral("ws connecting url="),
            .connectFailed = QStringLiteral("ws error event during connect: "),
            .opened = QStringLiteral("ws opened (transcript.created handshake)"),
            .connectTimedOut = QStringLiteral("ws connect TIMEOUT after %1s"),
            .finishSent = QStringLiteral("ws finalize sent (audio.done)"),
            .closed = QStringLiteral("ws closed"),
            .sendError = QStringLiteral("realtime send error: "),
        },
    };
}

} // namespace

QUrl GrokRealtimeClient::defaultBaseUrl()
{
    return QUrl(QStringLiteral("wss://api.x.ai"));
}

QUrl GrokRealtimeClient::makeURL(const GrokRealtimeConfig &config, const QUrl &base)
{
    // The fixed items come first, then the language, then one "keyterm" item per fitted term, so
    // that key repeats: two terms give two keyterm items.
    EncodedQuery::Items items = {
        {QStringLiteral("sample_rate"), QString::number(config.sampleRate)},
        {QStringLiteral("encoding"), config.encoding},
        {QStringLiteral("interim_results"), config.interimResults ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("endpointing"), QString::number(config.endpointingMs)},
    };
    if (const std::optional<QString> language = GrokLanguage::wireCode(config.language))
        items.append({QStringLiteral("language"), *language});
    for (const QString &term : KeytermBuilder::fitted(config.keyterms, keytermLimits).terms)
        items.append({QStringLiteral("keyterm"), term});
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/stt"));
    return EncodedQuery::withItems(url, items);
}

GrokRealtimeClient::GrokRealtimeClient(QString apiKey, GrokRealtimeConfig config, const HttpClient &http, QUrl baseURL)
    : LiveStreamClient(std::move(apiKey), http, std::move(baseURL), profile(config))
    , m_config(std::move(config))
{
}

GrokRealtimeClient::~GrokRealtimeClient()
{
    // Ending the session here runs it while m_reconciler and this class's overrides still exist;
    // the base destructor could no longer reach them.
    endSession();
}

QUrl GrokRealtimeClient::streamUrl() const
{
    // Fitting is repeated here only to log how many terms were dropped, which keeps makeURL static
    // and silent.
    if (const qsizetype dropped = KeytermBuilder::fitted(m_config.keyterms, keytermLimits).dropped; dropped > 0)
        Log::stt().notice(QStringLiteral("ws keyterms: dropped %1 over xAI's limits").arg(dropped));
    return makeURL(m_config, baseURL());
}

QString GrokRealtimeClient::runningText()
{
    // Takes the lock and defers to the locked variant, so the lock is never taken twice on one
    // path.
    std::lock_guard lock(m_reconciler.lock());
    return runningTextLocked();
}

QString GrokRealtimeClient::runningTextLocked() const
{
    // Once transcript.done has delivered non-empty text it wins over the snapshot of partial
    // segments.
    return m_reconciler.doneText().isEmpty() ? m_reconciler.snapshotText() : m_reconciler.doneText();
}

void GrokRealtimeClient::handleMessage(const QByteArray &message)
{
    const Result<GrokRealtimeEvent, QString> decoded = GrokRealtimeEvent::decode(message);
    // A message that does not decode is ignored without a log line and does not end the stream.
    if (!decoded)
        return;
    const GrokRealtimeEvent &event = decoded.value();

    if (event.type == QLatin1String("transcript.created")) {
        markOpened();
    } else if (event.type == QLatin1String("error")) {
        const QString why = event.message.value_or(QStringLiteral("Unknown realtime STT error"));
        Log::stt().notice(QStringLiteral("ws error event: ") + why);
        waits().markFailed(why); // after the handshake this changes nothing that is still read
    } else if (event.type == QLatin1String("transcript.partial") || event.type == QLatin1String("transcript.done")) {
        // The text is captured before apply() so emitIfChanged can compare the text before and
        // after this event.
        const QString previous = runningText();
        m_reconciler.apply(event);
        emitIfChanged(previous);
        // Marking done comes after the post, so the last text is already out when the finish wait
        // ends.
        if (event.type == QLatin1String("transcript.done"))
            waits().markDone();
    }
}

void GrokRealtimeClient::emitIfChanged(const QString &previous)
{
    const QString text = runningText();
    // Empty text is never posted, so an event that leaves nothing does not clear text already
    // shown. Unchanged text is not posted again either.
    if (text.isEmpty() || text == previous)
        return;
    postText(text);
}

QString GrokRealtimeClient::finishedText()
{
    std::lock_guard lock(m_reconciler.lock());
    const QString finalText = m_reconciler.finalTextLocked();
    // When the reconciler has no final text, the running text is returned instead, so a take whose
    // segments never finalized still yields its last partial text.
    return finalText.isEmpty() ? runningTextLocked() : finalText;
}

QString GrokRealtimeClient::textWithoutStream()
{
    std::lock_guard lock(m_reconciler.lock());
    return m_reconciler.finalTextLocked();
}

QString GrokRealtimeClient::givingUpText(qsizetype length)
{
    // The log line records whether transcript.done arrived before the wait stalled.
    return QStringLiteral("ws finalize: giving up (stalled, len=%1, done=%2)")
        .arg(length)
        .arg(waits().isDone() ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace murvane
