#include "Transcription/LiveStreamClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Transcription/SecondsText.h"

#include <chrono>
#include <utility>

namespace murvane {

namespace {

constexpr std::chrono::milliseconds requestTimeout{60'000};

LiveStreamWaits::Duration seconds(double value)
{
    return std::chrono::duration_cast<LiveStreamWaits::Duration>(std::chrono::duration<double>(value));
}

TranscriptionError wrapped(const LiveStreamError &error)
{
    return TranscriptionError(error, error.description());
}

} // namespace

LiveStreamClient::LiveStreamClient(QString apiKey, const HttpClient &http, QUrl baseURL, Profile profile)
    : m_apiKey(std::move(apiKey))
    , m_http(http)
    , m_baseURL(std::move(baseURL))
    , m_profile(std::move(profile))
{
}

LiveStreamClient::~LiveStreamClient()
{
    endSession();
}

void LiveStreamClient::endSession()
{
    std::unique_ptr<WebSocketSession> session;
    {
        std::lock_guard lock(m_stateLock);
        m_isClosed = true;
        session = std::move(m_session);
    }
}

RealtimeTranscribing::TextUpdate LiveStreamClient::onTextUpdate() const
{
    return m_textUpdates.callback();
}

void LiveStreamClient::setOnTextUpdate(TextUpdate callback)
{
    m_textUpdates.setCallback(std::move(callback));
}

Status<TranscriptionError> LiveStreamClient::start()
{
    const CategoryLog &log = Log::stt();
    const LogTexts &texts = m_profile.log;
    if (m_apiKey.isEmpty()) {
        log.notice(texts.startAborted + QStringLiteral("missing API key"));
        return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::missingAPIKey))};
    }
    // The key must not travel in the clear; an address that would send it so counts as unset.
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(m_baseURL); !allowed) {
        log.notice(texts.startAborted + allowed.error());
        return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::missingAPIKey))};
    }

    const QUrl url = streamUrl();
    log.notice(texts.connecting + url.toString(QUrl::FullyEncoded));

    WebSocketSession::Handlers handlers;
    handlers.text = [this](const QString &message) {
        if (!isClosed())
            handleMessage(message.toUtf8());
    };
    handlers.binary = [this](const QByteArray &message) {
        if (!isClosed())
            handleMessage(message);
    };
    // A transport error is followed by `closed`.
    handlers.closed = [this](int code, const QString &reason) { connectionEnded(reason, code); };

    {
        std::unique_ptr<WebSocketSession> previous; // torn down outside the lock, should start() run twice
        std::lock_guard lock(m_stateLock);
        previous = std::exchange(m_session, std::make_unique<WebSocketSession>(std::move(handlers), m_http));
        const HttpHeaders headers = {{"Authorization", m_profile.authorizationScheme + ' ' + m_apiKey.toUtf8()}};
        m_session->openAsync(url, headers, requestTimeout, [this](Status<WebSocketFailure> opened) {
            if (!opened)
                connectionEnded(opened.error().message);
            else if (m_profile.openedBy == OpenedBy::upgrade)
                markOpened();
        });
    }

    const LiveStreamWaits::ConnectOutcome outcome = m_waits.waitForReady(seconds(m_profile.connectTimeout));
    switch (outcome.kind) {
    case LiveStreamWaits::ConnectOutcome::Kind::failed:
        log.notice(texts.connectFailed + outcome.error);
        close();
        return Failure{wrapped(RealtimeError::server(outcome.error))};
    case LiveStreamWaits::ConnectOutcome::Kind::ready:
        log.notice(texts.opened);
        return Success{};
    case LiveStreamWaits::ConnectOutcome::Kind::timedOut:
        break;
    }
    log.notice(texts.connectTimedOut.arg(secondsText(m_profile.connectTimeout)));
    close();
    return Failure{wrapped(RealtimeError::of(RealtimeError::Kind::connectTimeout))};
}

// Always ends the finish wait; before the stream opened it also ends start() with the reason (a
// refused key need not sit out the connect time-out).
void LiveStreamClient::connectionEnded(const QString &reason, std::optional<int> closeCode)
{
    m_ended = true;
    const QString why = reason.isEmpty() ? QStringLiteral("connection closed") : reason;
    // Ended by the server or the network, not by us, and not as the answer to the finish message:
    // speech may be missing from the text.
    const bool answered = m_finishSent && closeCode && isFinalClose(*closeCode);
    if (m_opened && !isClosed() && !m_waits.isDone() && !answered)
        markDropped(closeCode ? QStringLiteral("%1, code %2").arg(why).arg(*closeCode) : why);
    m_waits.markFailedIfNotReady(why);
    m_waits.markDone();
}

void LiveStreamClient::markOpened()
{
    m_opened = true;
    m_waits.markReady();
}

void LiveStreamClient::markDropped(const QString &why)
{
    if (m_dropped.exchange(true))
        return;
    Log::stt().error(QStringLiteral("realtime stream dropped (%1): the take goes to the batch upload").arg(why));
}

bool LiveStreamClient::isClosed()
{
    std::lock_guard lock(m_stateLock);
    return m_isClosed;
}

void LiveStreamClient::sendAudio(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    if (m_ended || m_dropped)
        return; // the take's audio goes to the batch upload
    std::lock_guard lock(m_stateLock);
    if (m_isClosed || !m_session)
        return;
    // A failed chunk is not sent again.
    m_session->sendBinary(chunk, [prefix = m_profile.log.sendError, logged = m_sendErrorLogged](const QString &why) {
        if (!logged->exchange(true))
            SystemLog(Log::subsystem(), Log::stt().category()).error(prefix + why);
    });
}

QString LiveStreamClient::finish()
{
    bool streaming;
    {
        std::lock_guard lock(m_stateLock);
        streaming = m_session != nullptr;
        if (streaming) {
            m_finishSent = true;
            Log::stt().notice(m_profile.log.finishSent);
            m_session->sendText(m_profile.finishMessage);
        }
    }
    if (!streaming)
        return textWithoutStream();

    const LiveStreamWaits::FinishOutcome outcome =
        m_waits.waitForEnd(seconds(m_profile.finalTimeout), seconds(m_profile.maxFinalWait),
                           [this] { return UnicodeText::graphemeCount(runningText()); });
    if (outcome.gaveUp())
        Log::stt().notice(givingUpText(outcome.length));
    if (outcome.kind == LiveStreamWaits::FinishOutcome::Kind::stalled)
        markDropped(QStringLiteral("the server went silent"));
    return finishedText();
}

void LiveStreamClient::close()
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
    // Its handlers are gone with the session, so nothing else would end the waits.
    connectionEnded(QStringLiteral("closed"));
    Log::stt().notice(m_profile.log.closed);
}

} // namespace murvane
