/*
 * Runs a client WebSocket as two halves: the session, callable from any thread, queues each call
 * through HttpClient::post to a WebSocketAgent that lives on the network thread and alone touches
 * the QWebSocket. The agent moves from idle through connecting and open to ended, and every signal
 * handler checks that state, so the open completion runs once and message handlers run only while
 * open. A QPointer lets queued work notice an agent deleted with the client's thread. The blocking
 * open waits on a promise filled by the async completion.
 */
#include "Network/WebSocketSession.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <future>
#include <memory>
#include <utility>

namespace murvane {

namespace {

// Reported to the closed handler when the link dropped with no close frame either way.
constexpr int abnormalClosure = 1006;

// Qt reports a refused upgrade only as text ("... status code: 401 (Unauthorized)").
int refusingStatus(const QString &message)
{
    const QLatin1String marker("status code: ");
    // E.g. "... status code: 401 (Unauthorized)": the scan stops at the space after 401 and the
    // three digits give 401; no digits after the marker give toInt("") = 0.
    const qsizetype at = message.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return 0;
    qsizetype end = at + marker.size();
    while (end < message.size() && message.at(end).isDigit())
        ++end;
    return message.mid(at + marker.size(), end - at - marker.size()).toInt();
}

WebSocketFailure failure(WebSocketFailure::Kind kind, QString message, int status = 0)
{
    return WebSocketFailure{kind, status, std::move(message)};
}

} // namespace

// The network-thread half of a session: owns the QWebSocket and calls the handlers.
class WebSocketAgent final : public QObject {
public:
    explicit WebSocketAgent(WebSocketSession::Handlers handlers)
        : m_handlers(std::make_shared<const WebSocketSession::Handlers>(std::move(handlers)))
        , m_timer(this)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            failOpen(failure(WebSocketFailure::Kind::timedOut, QStringLiteral("The WebSocket upgrade timed out.")));
        });
    }

    // Detaching here answers a still-pending open with `cancelled` even when the agent is deleted
    // with the client's thread.
    ~WebSocketAgent() override { detach(); }

    void open(const QUrl &url, const HttpHeaders &headers, std::chrono::milliseconds timeout,
              WebSocketSession::OpenCompletion done)
    {
        // A second open, whether the first is still connecting, open or ended, fails with `other`
        // and leaves the running connection alone.
        if (m_state != State::idle) {
            done(Failure{failure(WebSocketFailure::Kind::other, QStringLiteral("the session was already opened"))});
            return;
        }
        m_state = State::connecting;
        m_openDone = std::move(done);
        // A child of the agent, so it lives on the network thread and is deleted with the agent if
        // not released earlier.
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(m_socket, &QWebSocket::connected, this, [this] { opened(); });
        connect(m_socket, &QWebSocket::aboutToClose, this, [this] { m_closing = true; });
        connect(m_socket, &QWebSocket::disconnected, this, [this] { disconnected(); });
        connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) { failed(); });
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &message) {
            // The copy keeps the Handlers alive for this call even if detach replaces m_handlers
            // while the handler runs.
            const auto handlers = m_handlers;
            if (m_state == State::open && handlers->text)
                handlers->text(message);
        });
        connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
            const auto handlers = m_handlers;
            if (m_state == State::open && handlers->binary)
                handlers->binary(message);
        });

        QNetworkRequest request(url);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        // A zero or negative time-out becomes 1 ms, so the upgrade then fails as `timedOut` almost
        // at once.
        m_timer.start(std::max(timeout, std::chrono::milliseconds(1)));
        m_socket->open(request);
    }

    void sendText(const QString &message, const WebSocketSession::SendFailed &failed)
    {
        if (!isSendable(failed))
            return;
        const qint64 sent = m_socket->sendTextMessage(message);
        if (sent < message.toUtf8().size() && failed)
            failed(QStringLiteral("the message was not sent whole (%1 bytes)").arg(sent));
    }

    void sendBinary(const QByteArray &message, const WebSocketSession::SendFailed &failed)
    {
        if (!isSendable(failed))
            return;
        const qint64 sent = m_socket->sendBinaryMessage(message);
        if (sent < message.size() && failed)
            failed(QStringLiteral("the message was not sent whole (%1 of %2 bytes)").arg(sent).arg(message.size()));
    }

    void close(int code, const QString &reason)
    {
        // While connecting the open resolves as `cancelled`; while open one close frame goes out;
        // once closing or ended nothing happens, which is what makes repeated close() calls
        // harmless.
        if (m_state == State::connecting) {
            cancelConnecting();
        } else if (m_state == State::open && !m_closing) {
            m_closing = true;
            m_socket->close(QWebSocketProtocol::CloseCode(code), reason);
        }
    }

    void cancelConnecting()
    {
        if (m_state == State::connecting)
            failOpen(failure(WebSocketFailure::Kind::cancelled, QStringLiteral("The WebSocket connection was cancelled.")));
    }

    // No handler runs after this. Qt has already flushed a close frame we sent; anything else
    // still open is dropped without one.
    void detach()
    {
        // Later handler checks find empty functions, while a handler already running keeps its own
        // copy.
        m_handlers = std::make_shared<const WebSocketSession::Handlers>();
        m_timer.stop();
        if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        // A pending open completion is answered `cancelled`, so `done` still runs exactly once
        // when the session ends mid-connect.
        if (auto done = std::exchange(m_openDone, {}))
            done(Failure{failure(WebSocketFailure::Kind::cancelled, QStringLiteral("The WebSocket session ended."))});
        m_state = State::ended;
    }

private:
    enum class State { idle, connecting, open, ended };

    bool isSendable(const WebSocketSession::SendFailed &failed) const
    {
        // Only an open connection with no close frame sent or received accepts messages; otherwise
        // `failed` learns whether it is closing or not open.
        if (m_state == State::open && !m_closing)
            return true;
        if (failed)
            failed(m_state == State::open ? QStringLiteral("the connection is closing")
                                          : QStringLiteral("the connection is not open"));
        return false;
    }

    void opened()
    {
        if (m_state != State::connecting)
            return;
        m_timer.stop();
        m_state = State::open;
        if (auto done = std::exchange(m_openDone, {}))
            done(Success{});
    }

    void failed()
    {
        const QString message = m_socket->errorString();
        if (m_state == State::connecting) {
            // A status found in Qt's text means the server refused the upgrade (e.g. 401);
            // anything else counts as `closed`.
            const int status = refusingStatus(message);
            failOpen(failure(status > 0 ? WebSocketFailure::Kind::refused : WebSocketFailure::Kind::closed, message, status));
            return;
        }
        // Qt also reports the peer hanging up after a completed close handshake.
        if (m_state != State::open || m_closing)
            return;
        // Kept so the disconnect that follows reports this text as its reason, with code 1006.
        m_error = message;
        const auto handlers = m_handlers;
        if (handlers->error)
            handlers->error(message);
    }

    void disconnected()
    {
        if (m_state == State::connecting) {
            failOpen(failure(WebSocketFailure::Kind::closed, QStringLiteral("connection closed")));
            return;
        }
        if (m_state != State::open)
            return;
        // Set before the handler runs, so a close or send it triggers finds the connection ended.
        m_state = State::ended;
        // Without a close frame either way Qt still reports 1000; the connection just dropped.
        const int code = m_closing ? int(m_socket->closeCode()) : abnormalClosure;
        const QString reason = m_closing ? m_socket->closeReason() : m_error;
        const auto handlers = m_handlers;
        if (handlers->closed)
            handlers->closed(code, reason);
    }

    void failOpen(WebSocketFailure why)
    {
        if (m_state != State::connecting)
            return;
        m_state = State::ended;
        m_timer.stop();
        // Releases the failed socket while the agent lives on, so later close() or sends find
        // state ended and touch no socket.
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            std::exchange(m_socket, nullptr)->deleteLater();
        }
        if (auto done = std::exchange(m_openDone, {}))
            done(Failure{std::move(why)});
    }

    // Replaced, never mutated: a running handler keeps its own copy alive.
    std::shared_ptr<const WebSocketSession::Handlers> m_handlers;
    WebSocketSession::OpenCompletion m_openDone;
    QWebSocket *m_socket = nullptr;
    QTimer m_timer;
    State m_state = State::idle;
    bool m_closing = false; // a close frame went out or came in
    QString m_error;
};

WebSocketSession::WebSocketSession(Handlers handlers, const HttpClient &client)
    : m_client(client)
{
    // Made on the calling thread and moved before anything is queued, so its timer and later
    // socket belong to the network thread.
    auto *agent = new WebSocketAgent(std::move(handlers));
    agent->moveToThread(client.networkThread());
    m_agent = agent;
    // Parented there so a stopping client deletes it with everything else on its thread.
    if (!client.post([agent = m_agent](QObject &context) {
            if (agent)
                agent->setParent(&context);
        })) {
        delete agent;
    }
}

WebSocketSession::~WebSocketSession()
{
    // run waits, so once the destructor returns the agent has detached and no handler is running;
    // on the network thread it runs inline.
    m_client.run([agent = m_agent](QObject &) {
        if (agent) {
            agent->detach();
            agent->deleteLater();
        }
    });
}

void WebSocketSession::post(std::function<void(WebSocketAgent &)> work, const SendFailed &failed)
{
    const bool queued = m_client.post([agent = m_agent, work = std::move(work), failed](QObject &) {
        if (agent)
            work(*agent);
        else if (failed)
            failed(QStringLiteral("the session has ended"));
    });
    if (!queued && failed)
        failed(QStringLiteral("the network layer stopped"));
}

void WebSocketSession::openAsync(const QUrl &url, const HttpHeaders &headers, std::chrono::milliseconds connectTimeout,
                                 OpenCompletion done)
{
    // Shared so this call can still reach the completion after the lambda holding it was handed to
    // post, whichever path ends up calling it.
    auto pending = std::make_shared<OpenCompletion>(std::move(done));
    const bool queued = m_client.post([agent = m_agent, url, headers, connectTimeout, pending](QObject &) {
        if (agent)
            agent->open(url, headers, connectTimeout, std::move(*pending));
        else
            (*pending)(Failure{failure(WebSocketFailure::Kind::cancelled, QStringLiteral("The WebSocket session ended."))});
    });
    if (!queued)
        (*pending)(Failure{failure(WebSocketFailure::Kind::cancelled, QStringLiteral("the network layer stopped"))});
}

Status<WebSocketFailure> WebSocketSession::open(const QUrl &url, const HttpHeaders &headers,
                                                std::chrono::milliseconds connectTimeout, const CancellationToken &token)
{
    // The promise is filled by work queued to this very thread, so waiting here could never end.
    if (m_client.isNetworkThread())
        return Failure{failure(WebSocketFailure::Kind::other, QStringLiteral("blocking open refused on the network thread"))};
    auto outcome = std::make_shared<std::promise<Status<WebSocketFailure>>>();
    std::future<Status<WebSocketFailure>> result = outcome->get_future();
    openAsync(url, headers, connectTimeout, [outcome](Status<WebSocketFailure> status) { outcome->set_value(std::move(status)); });
    // Held until open returns; a cancel queues cancelConnecting, which resolves a still-connecting
    // open as `cancelled` and does nothing after the open completed.
    const CancellationToken::Registration cancelling = token.onCancel([this] {
        post([](WebSocketAgent &agent) { agent.cancelConnecting(); });
    });
    return result.get();
}

void WebSocketSession::sendText(const QString &message, SendFailed failed)
{
    // `failed` goes both into the work, for send problems, and to post, for when the agent or
    // client has gone.
    post([message, failed](WebSocketAgent &agent) { agent.sendText(message, failed); }, failed);
}

void WebSocketSession::sendBinary(const QByteArray &message, SendFailed failed)
{
    post([message, failed](WebSocketAgent &agent) { agent.sendBinary(message, failed); }, failed);
}

void WebSocketSession::close(int code, const QString &reason)
{
    post([code, reason](WebSocketAgent &agent) { agent.close(code, reason); });
}

} // namespace murvane
