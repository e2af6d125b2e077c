#pragma once
// One client WebSocket connection on the HttpClient's network thread. Any thread may open, send
// and close; the socket itself is only ever touched on the network thread, so close() may be
// called twice, from two threads at once, or after the peer went away.
//
// Handlers run ON THE NETWORK THREAD, one at a time, in arrival order. Keep them short and never
// block in them (no blocking HttpClient::send, no open()); hop away with postTo() for real work.
// Once the destructor returns no handler is running and none will run again.

#include "Network/CancellationToken.h"
#include "Network/HttpClient.h"
#include "Network/HttpHeaders.h"
#include "Network/WebSocketFailure.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace murvane {

class WebSocketAgent;

class WebSocketSession final {
public:
    struct Handlers {
        std::function<void(const QString &message)> text;
        std::function<void(const QByteArray &message)> binary;
        // A transport error on the open connection (`closed` follows).
        std::function<void(const QString &message)> error;
        // Once, when a connection that had opened ends for any reason (our close too): the close
        // code and reason Qt reports; 1006 (abnormal) when the connection simply dropped.
        std::function<void(int code, const QString &reason)> closed;
    };

    WebSocketSession(Handlers handlers, const HttpClient &client);
    ~WebSocketSession(); // aborts the connection without a close frame unless close() ran first
    WebSocketSession(const WebSocketSession &) = delete;
    WebSocketSession &operator=(const WebSocketSession &) = delete;

    // Starts the upgrade request (headers sent as given, e.g. Authorization) and returns at once.
    // `done` runs once on the network thread: success when the upgrade completed; `refused` as
    // soon as the server answers with another HTTP status; `timedOut` when the upgrade has not
    // completed within `connectTimeout`; `closed` when the connection fails first. A session opens
    // only once. Messages may reach the handlers right after `done`.
    using OpenCompletion = std::function<void(Status<WebSocketFailure>)>;
    void openAsync(const QUrl &url, const HttpHeaders &headers, std::chrono::milliseconds connectTimeout,
                   OpenCompletion done);

    // The blocking form: waits for the outcome (at most about `connectTimeout`). Cancelling the
    // token ends the wait with `cancelled`. Fails at once (kind `other`) on the network thread.
    Status<WebSocketFailure> open(const QUrl &url, const HttpHeaders &headers, std::chrono::milliseconds connectTimeout,
                                  const CancellationToken &token = CancellationToken());

    // Queued to the network thread in call order; dropped unless the connection is open. `failed`
    // (optional) runs with why a message did not go out whole: on the network thread, or at once
    // when the client has stopped.
    using SendFailed = std::function<void(const QString &why)>;
    void sendText(const QString &message, SendFailed failed = {});
    void sendBinary(const QByteArray &message, SendFailed failed = {});

    // Sends a close frame with the code and reason; while connecting it aborts the attempt (the
    // open fails with `cancelled`). Idempotent; later calls do nothing.
    void close(int code = 1000, const QString &reason = QString());

private:
    void post(std::function<void(WebSocketAgent &)> work, const SendFailed &failed = {});

    HttpClient m_client;
    QPointer<WebSocketAgent> m_agent; // lives on the network thread; dereferenced only there
};

} // namespace murvane
