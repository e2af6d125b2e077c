#include "Providers/Deepgram/DeepgramRealtimeClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Providers/Deepgram/DeepgramStreamEvent.h"
#include "Network/EncodedQuery.h"
#include "Transcription/SecondsText.h"

#include <chrono>
#include <utility>

namespace murvane {

namespace {

constexpr std::chrono::milliseconds requestTimeout{60'000};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

LiveStreamWaits::Duration seconds(double value)
{
    return std::chrono::duration_cast<LiveStreamWaits::Duration>(std::chrono::duration<double>(value));
}

TranscriptionError wrapped(const DeepgramRealtimeClient::RealtimeError &error)
{
    return TranscriptionError(error, error.description());
}

} // namespace

QString DeepgramRealtimeClient::RealtimeError::description() const
{
    switch (kind) {
    case Kind::server:
        return QStringLiteral("server(%1)").arg(message);
    case Kind::missingAPIKey:
        return QStringLiteral("missingAPIKey");
    case Kind::connectTimeout:
        break;
    }
    return QStringLiteral("connectTimeout");
}

QUrl DeepgramRealtimeClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("wss://api.deepgram.com"));
}

QUrl DeepgramRealtimeClient::makeURL(const DeepgramConfig &config, const QUrl &base)
{
    EncodedQuery::Items items = {
        {QStringLiteral("model"), config.model},
        {QStringLiteral("encoding"), QStringLiteral("linear16")},
        {QStringLiteral("sample_rate"), QString::number(config.sampleRate)},
        {QStringLiteral("channels"), QString::number(config.channels)},
        {QStringLiteral("interim_results"), boolText(config.interimResults)},
        {QStringLiteral("smart_format"), boolText(config.smartFormat)},
    };
    for (const QString &term : config.keyterms) {
        const QString trimmed = UnicodeText::trimmed(term);
        if (!trimmed.isEmpty())
            items.append({QStringLiteral("keyterm"), trimmed});
    }
    if (config.language) {
        const QString language = UnicodeText::trimmed(*config.language);
        if (!language.isEmpty() && language != QLatin1String("auto"))
            items.append({QStringLiteral("language"), language});
    }
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/listen"));
    return EncodedQuery::withItems(url, items);
}

DeepgramRealtimeClient::DeepgramRealtimeClient(QString apiKey, DeepgramConfig config, HttpClient &http, QUrl baseURL)
    : m_apiKey(std::move(apiKey))
    , m_config(std::move(config))
    , m_http(http)
    , m_baseURL(std::move(baseURL))
{
}

DeepgramRealtimeClient::~DeepgramRealtimeClient()
{
    std::unique_ptr<WebSocketSession> session;
    {
        std::lock_guard lock(m_stateLock);
        m_isClosed = true;
        session = std::move(m_session);
    }
}

RealtimeTranscribing::TextUpdate DeepgramRealtimeClient::onTextUpdate() const
{
    return m_textUpdates.callback();
}

void DeepgramRealtimeClient::setOnTextUpdate(TextUpdate callback)
{
    m_textUpdates.setCallback(std::move(callback));
}

Status<TranscriptionError> DeepgramRealtimeClient::start()
{
    const CategoryLog &log = Log::stt();
    if (m_apiKey.isEmpty()) {
        log.notice(QStringLiteral("deepgram start aborted: missing API key"));
        return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::missingAPIKey))};
    }
    // The key must not travel in the clear; an address that would send it so counts as unset.
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(m_baseURL); !allowed) {
        log.notice(QStringLiteral("deepgram start aborted: ") + allowed.error());
        return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::missingAPIKey))};
    }

    const QUrl url = makeURL(m_config, m_baseURL);
    log.notice(QStringLiteral("deepgram ws connecting url=") + url.toString(QUrl::FullyEncoded));

    WebSocketSession::Handlers handlers;
    handlers.text = [this](const QString &message) {
        if (!isClosed())
            handle(message.toUtf8());
    };
    handlers.binary = [this](const QByteArray &message) {
        if (!isClosed())
            handle(message);
    };
    // A transport error is followed by `closed`, which ends the finish wait.
    handlers.closed = [this](int, const QString &reason) { onClose(reason); };

    {
        std::unique_ptr<WebSocketSession> previous; // torn down outside the lock, should start() run twice
        std::lock_guard lock(m_stateLock);
        previous = std::exchange(m_session, std::make_unique<WebSocketSession>(std::move(handlers), m_http));
        m_session->openAsync(url, {{"Authorization", "Token " + m_apiKey.toUtf8()}}, requestTimeout,
                             [this](Status<WebSocketFailure> opened) {
                                 if (opened)
                                     m_waits.markReady();
                                 else
                                     onClose(opened.error().message);
                             });
    }

    const LiveStreamWaits::ConnectOutcome outcome = m_waits.waitForReady(seconds(m_config.connectTimeout));
    switch (outcome.kind) {
    case LiveStreamWaits::ConnectOutcome::Kind::failed:
        log.notice(QStringLiteral("deepgram ws error during connect: ") + outcome.error);
        close();
        return Failure{wrapped(RealtimeError::server(outcome.error))};
    case LiveStreamWaits::ConnectOutcome::Kind::ready:
        log.notice(QStringLiteral("deepgram ws opened"));
        return Success{};
    case LiveStreamWaits::ConnectOutcome::Kind::timedOut:
        break;
    }
    log.notice(QStringLiteral("deepgram ws connect TIMEOUT after %1s").arg(secondsText(m_config.connectTimeout)));
    close();
    return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::connectTimeout))};
}

// The connection ended: before it opened this ends start() with the reason; afterwards it only
// ends the finish wait.
void DeepgramRealtimeClient::onClose(const QString &reason)
{
    m_waits.markFailedIfNotReady(reason.isEmpty() ? QStringLiteral("connection closed") : reason);
    m_waits.markDone();
}

bool DeepgramRealtimeClient::isClosed()
{
    std::lock_guard lock(m_stateLock);
    return m_isClosed;
}

void DeepgramRealtimeClient::handle(const QByteArray &message)
{
    const Result<DeepgramStreamEvent, QString> event = DeepgramStreamEvent::decode(message);
    if (!event || event.value().type != QLatin1String("Results"))
        return;
    const std::optional<QString> transcript = event.value().bestTranscript();
    if (!transcript)
        return; // an empty final leaves the pending interim in place

    QString running;
    {
        std::lock_guard lock(m_textLock);
        if (event.value().isFinal.value_or(false)) {
            m_finalSegments.append(*transcript);
            m_latestInterim.clear();
        } else {
            m_latestInterim = *transcript;
        }
        QStringList parts = m_finalSegments;
        if (!m_latestInterim.isEmpty())
            parts.append(m_latestInterim);
        running = parts.join(QLatin1Char(' '));
    }
    if (!running.isEmpty())
        m_textUpdates.post(running);
}

QString DeepgramRealtimeClient::snapshotText() const
{
    std::lock_guard lock(m_textLock);
    QStringList parts = m_finalSegments;
    if (!m_latestInterim.isEmpty())
        parts.append(m_latestInterim);
    return UnicodeText::trimmed(parts.join(QLatin1Char(' ')));
}

void DeepgramRealtimeClient::sendAudio(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    std::lock_guard lock(m_stateLock);
    if (m_isClosed || !m_session)
        return;
    m_session->sendBinary(chunk);
}

QString DeepgramRealtimeClient::finish()
{
    {
        std::lock_guard lock(m_stateLock);
        if (!m_session)
            return snapshotText();
        Log::stt().notice(QStringLiteral("deepgram finalize sent (CloseStream)"));
        m_session->sendText(QStringLiteral(R"({"type":"CloseStream"})"));
    }

    const LiveStreamWaits::FinishOutcome outcome = m_waits.waitForEnd(
        seconds(m_config.finalTimeout), seconds(m_config.maxFinalWait),
        [this] { return UnicodeText::graphemeCount(snapshotText()); });
    if (outcome.gaveUp())
        Log::stt().notice(QStringLiteral("deepgram finalize: giving up (stalled, len=%1)").arg(outcome.length));
    return snapshotText();
}

void DeepgramRealtimeClient::close()
{
    std::unique_ptr<WebSocketSession> session;
    {
        std::lock_guard lock(m_stateLock);
        m_isClosed = true;
        session = std::move(m_session);
    }
    if (session)
        session->close(1000);
    session.reset(); // aborts a connection still opening; a close frame already queued goes out
    Log::stt().notice(QStringLiteral("deepgram ws closed"));
}

} // namespace murvane
