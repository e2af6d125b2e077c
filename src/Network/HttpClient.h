#pragma once
// The HTTP client: the composition root owns the process's one and passes it to every client
// (tests make private ones). It owns one network thread with an event loop; every Qt network
// object lives there. Callers on any other thread use the blocking send(); code already on the
// network thread (WebSocket handlers, async callbacks) uses the callback form.
//
// Rules: the HTTP status is read before Qt's reply error, so a 4xx/5xx with a body is an
// HttpResponse; only transport problems become an HttpFailure. No cookies, no cache; a redirect is
// followed only within the same origin (any other ends the request as its 3xx response), and the
// server sees each send with a body at most once (the transport never repeats an upload; Qt may
// still repeat a request without content, as HTTP allows for GET). Headers are never logged.

#include "Network/CancellationToken.h"
#include "Network/HttpFailure.h"
#include "Network/HttpRequest.h"
#include "Network/HttpResponse.h"
#include "Support/Result.h"

#include <functional>
#include <memory>

class QObject;
class QThread;
class QUrl;

namespace murvane {

using HttpResult = Result<HttpResponse, HttpFailure>;

class HttpClient final {
public:
    HttpClient(); // starts its own network thread
    ~HttpClient(); // aborts what is in flight (callbacks get `cancelled`), then stops the thread
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Blocks until the response, a failure, the time-out or the token's cancellation. Called on
    // the network thread it fails at once (kind `other`) instead of deadlocking.
    HttpResult send(const HttpRequest &request, const CancellationToken &token = CancellationToken());

    // Returns at once; `done` runs exactly once, ON THE NETWORK THREAD (keep it short; hop away
    // with postTo() for real work). It may run before send() returns when the token is already
    // cancelled or the client has stopped.
    using Completion = std::function<void(HttpResult)>;
    void send(const HttpRequest &request, const CancellationToken &token, Completion done);

    // Opens a connection to the URL's origin (TCP, and TLS for https) that the next request
    // there will use, so its handshakes overlap other work; nothing is sent on it. Returns at once.
    void preconnect(const QUrl &url);

    bool isNetworkThread() const;
    QThread *networkThread() const;

    // For the network layer's own pieces (WebSocketSession). Queues `work` to the network thread,
    // after everything queued before it; `work` gets a parent object living there whose children
    // are deleted when the client stops. False (work dropped) once the client has stopped.
    bool post(std::function<void(QObject &context)> work);
    // Runs `work` there and waits for it (inline on the network thread). False once stopped.
    bool run(const std::function<void(QObject &context)> &work);

    // Stops early (what the destructor does); later sends fail with `cancelled`. Idempotent.
    void shutdown();

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace murvane
