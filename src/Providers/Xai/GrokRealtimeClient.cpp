#include "Providers/Xai/GrokRealtimeClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Network/EncodedQuery.h"
#include "Providers/Xai/GrokRealtimeEvent.h"
#include "Transcription/SecondsText.h"

#include <chrono>
#include <utility>

namespace murvane {

namespace {

constexpr std::chrono::milliseconds requestTimeout{60'000};
constexpr qsizetype maxKeytermEntries = 100;

LiveStreamWaits::Duration seconds(double value)
{
    return std::chrono::duration_cast<LiveStreamWaits::Duration>(std::chrono::duration<double>(value));
}

TranscriptionError wrapped(const GrokRealtimeClient::RealtimeError &error)
{
    return TranscriptionError(error, error.description());
}

} // namespace

QString GrokRealtimeClient::RealtimeError::description() const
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

QUrl GrokRealtimeClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("wss://api.x.ai"));
}

QUrl GrokRealtimeClient::makeURL(const GrokRealtimeConfig &config, const QUrl &base)
{
    EncodedQuery::Items items = {
        {QStringLiteral("sample_rate"), QString::number(config.sampleRate)},
        {QStringLiteral("encoding"), config.encoding},
        {QStringLiteral("interim_results"), config.interimResults ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("endpointing"), QString::number(config.endpointingMs)},
    };
    const QString language = UnicodeText::trimmed(config.language);
    if (!language.isEmpty() && language != QLatin1String("auto"))
        items.append({QStringLiteral("language"), language});
    // Blank entries still count toward the 100.
    for (const QString &term : config.keyterms.mid(0, maxKeytermEntries)) {
        const QString trimmed = UnicodeText::trimmed(term);
        if (!trimmed.isEmpty())
            items.append({QStringLiteral("keyterm"), trimmed});
    }
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/stt"));
    return EncodedQuery::withItems(url, items);
}

GrokRealtimeClient::GrokRealtimeClient(QString apiKey, GrokRealtimeConfig config, HttpClient &http, QUrl baseURL)
    : m_apiKey(std::move(apiKey))
    , m_config(std::move(config))
    , m_http(http)
    , m_baseURL(std::move(baseURL))
{
}

GrokRealtimeClient::~GrokRealtimeClient()
{
    std::unique_ptr<WebSocketSession> session;
    {
        std::lock_guard lock(m_stateLock);
        m_isClosed = true;
        session = std::move(m_session);
    }
}

RealtimeTranscribing::TextUpdate GrokRealtimeClient::onTextUpdate() const
{
    return m_textUpdates.callback();
}

void GrokRealtimeClient::setOnTextUpdate(TextUpdate callback)
{
    m_textUpdates.setCallback(std::move(callback));
}

Status<TranscriptionError> GrokRealtimeClient::start()
{
    const CategoryLog &log = Log::stt();
    if (m_apiKey.isEmpty()) {
        log.notice(QStringLiteral("ws start aborted: missing API key"));
        return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::missingAPIKey))};
    }
    // The key must not travel in the clear; an address that would send it so counts as unset.
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(m_baseURL); !allowed) {
        log.notice(QStringLiteral("ws start aborted: ") + allowed.error());
        return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::missingAPIKey))};
    }

    const QUrl url = makeURL(m_config, m_baseURL);
    log.notice(QStringLiteral("ws connecting url=") + url.toString(QUrl::FullyEncoded));

    WebSocketSession::Handlers handlers;
    handlers.text = [this](const QString &message) {
        if (!isClosed())
            handle(message.toUtf8());
    };
    handlers.binary = [this](const QByteArray &message) {
        if (!isClosed())
            handle(message);
    };
    // The stream ended: only the finish wait cares (a transport error is followed by `closed`).
    handlers.closed = [this](int, const QString &) { m_waits.markDone(); };

    {
        std::unique_ptr<WebSocketSession> previous; // torn down outside the lock, should start() run twice
        std::lock_guard lock(m_stateLock);
        previous = std::exchange(m_session, std::make_unique<WebSocketSession>(std::move(handlers), m_http));
        // Only the handshake event opens the stream; a failed upgrade just ends receiving, and
        // start() runs into its time-out.
        m_session->openAsync(url, {{"Authorization", "Bearer " + m_apiKey.toUtf8()}}, requestTimeout,
                             [this](Status<WebSocketFailure> opened) {
                                 if (!opened)
                                     m_waits.markDone();
                             });
    }

    const LiveStreamWaits::ConnectOutcome outcome = m_waits.waitForReady(seconds(m_config.connectTimeout));
    switch (outcome.kind) {
    case LiveStreamWaits::ConnectOutcome::Kind::failed:
        log.notice(QStringLiteral("ws error event during connect: ") + outcome.error);
        close();
        return Failure{wrapped(RealtimeError::server(outcome.error))};
    case LiveStreamWaits::ConnectOutcome::Kind::ready:
        log.notice(QStringLiteral("ws opened (transcript.created handshake)"));
        return Success{};
    case LiveStreamWaits::ConnectOutcome::Kind::timedOut:
        break;
    }
    log.notice(QStringLiteral("ws connect TIMEOUT after %1s").arg(secondsText(m_config.connectTimeout)));
    close();
    return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::connectTimeout))};
}

bool GrokRealtimeClient::isClosed()
{
    std::lock_guard lock(m_stateLock);
    return m_isClosed;
}

QString GrokRealtimeClient::currentText()
{
    std::lock_guard lock(m_reconciler.lock());
    return currentTextLocked();
}

QString GrokRealtimeClient::currentTextLocked() const
{
    return m_reconciler.doneText().isEmpty() ? m_reconciler.snapshotText() : m_reconciler.doneText();
}

void GrokRealtimeClient::handle(const QByteArray &message)
{
    const Result<GrokRealtimeEvent, QString> decoded = GrokRealtimeEvent::decode(message);
    if (!decoded)
        return;
    const GrokRealtimeEvent &event = decoded.value();

    if (event.type == QLatin1String("transcript.created")) {
        m_waits.markReady();
    } else if (event.type == QLatin1String("error")) {
        const QString why = event.message.value_or(QStringLiteral("Unknown realtime STT error"));
        Log::stt().notice(QStringLiteral("ws error event: ") + why);
        m_waits.markFailed(why); // after the handshake this changes nothing that is still read
    } else if (event.type == QLatin1String("transcript.partial") || event.type == QLatin1String("transcript.done")) {
        const QString previous = currentText();
        m_reconciler.apply(event);
        emitIfChanged(previous);
        if (event.type == QLatin1String("transcript.done"))
            m_waits.markDone();
    }
}

void GrokRealtimeClient::emitIfChanged(const QString &previous)
{
    const QString text = currentText();
    if (text.isEmpty() || text == previous)
        return;
    m_textUpdates.post(text);
}

void GrokRealtimeClient::sendAudio(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    std::lock_guard lock(m_stateLock);
    if (m_isClosed || !m_session)
        return;
    m_session->sendBinary(chunk);
}

QString GrokRealtimeClient::finish()
{
    bool started;
    {
        std::lock_guard lock(m_stateLock);
        started = m_session != nullptr;
        if (started) {
            Log::stt().notice(QStringLiteral("ws finalize sent (audio.done)"));
            m_session->sendText(QStringLiteral(R"({"type":"audio.done"})"));
        }
    }
    if (!started) {
        std::lock_guard lock(m_reconciler.lock());
        return m_reconciler.finalTextLocked();
    }

    const LiveStreamWaits::FinishOutcome outcome = m_waits.waitForEnd(
        seconds(m_config.finalTimeout), seconds(m_config.maxFinalWait),
        [this] { return UnicodeText::graphemeCount(currentText()); });
    if (outcome.gaveUp()) {
        Log::stt().notice(QStringLiteral("ws finalize: giving up (stalled, len=%1, done=%2)")
                              .arg(outcome.length)
                              .arg(m_waits.isDone() ? QStringLiteral("true") : QStringLiteral("false")));
    }

    std::lock_guard lock(m_reconciler.lock());
    const QString fallback = currentTextLocked();
    const QString finalText = m_reconciler.finalTextLocked();
    return finalText.isEmpty() ? fallback : finalText;
}

void GrokRealtimeClient::close()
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
    Log::stt().notice(QStringLiteral("ws closed"));
}

} // namespace murvane
