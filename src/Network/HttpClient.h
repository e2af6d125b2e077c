#pragma once
// The HTTP client: the composition root makes the process's one and passes it to every client
// (tests make private ones). It runs one network thread with an event loop; every Qt network
// object lives there. Callers on any other thread use the blocking send(); code already on the
// network thread (WebSocket handlers, async callbacks) uses the callback form.
//
// The client made by the default constructor owns the thread and stops it when it goes. A copy is
// a handle on the same thread, which every client keeps: a worker still running when the app is
// torn down holds what it sends through, and once the thread has stopped (the owner gone, or
// shutdown() through any handle) every request through every handle fails at once as cancelled.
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
    HttpClient(); // the owner: starts its own network thread
    HttpClient(const HttpClient &other); // a handle on the same thread
    HttpClient &operator=(const HttpClient &) = delete;
    // The owner aborts what is in flight (callbacks get `cancelled`), then stops the thread; a
    // handle only lets go of it.
    ~HttpClient();

    // Blocks until the response, a failure, the time-out or the token's cancellation. Called on
    // the network thread it fails at once (kind `other`) instead of deadlocking.
    HttpResult send(const HttpRequest &request, const CancellationToken &token = CancellationToken()) const;

    // Returns at once; `done` runs exactly once, ON THE NETWORK THREAD (keep it short; hop away
    // with postTo() for real work). It may run before send() returns when the token is already
    // cancelled or the client has stopped.
    using Completion = std::function<void(HttpResult)>;
    void send(const HttpRequest &request, const CancellationToken &token, Completion done) const;

    // Opens a connection to the URL's origin (TCP, and TLS for https) that the next request
    // there will use, so its handshakes overlap other work; nothing is sent on it. Returns at once.
    void preconnect(const QUrl &url) const;

    bool isNetworkThread() const;
    QThread *networkThread() const;

    // For the network layer's own pieces (WebSocketSession). Queues `work` to the network thread,
    // after everything queued before it; `work` gets a parent object living there whose children
    // are deleted when the client stops. False (work dropped) once the client has stopped.
    bool post(std::function<void(QObject &context)> work) const;
    // Runs `work` there and waits for it (inline on the network thread). False once stopped.
    bool run(const std::function<void(QObject &context)> &work) const;

    // Stops the network thread for every handle (what the owner's destructor does) and waits for
    // it; later sends fail with `cancelled`. Idempotent.
    void shutdown() const;

private:
    struct Engine;
    std::shared_ptr<Engine> m_engine;
    bool m_owner = true;
};

} // namespace murvane
