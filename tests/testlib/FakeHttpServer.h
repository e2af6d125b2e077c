#pragma once
// An HTTP/1.1 server on 127.0.0.1 (a free port) for network tests. It runs on its own thread, so a
// test may call a blocking client on its own thread. It records every request (with parsed
// multipart parts) and answers from, in order of precedence: the queue of scripted replies (one
// each), the handler, or the default reply (404 with an empty body). Like a real service it keeps
// a connection open for the next request unless told to close every connection, or the client
// asks it to ("Connection: close"). Every method is thread-safe; the handler runs on the server's
// thread.

#include "testlib/RecordedRequest.h"
#include "testlib/ScriptedReply.h"

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace murvane::test {

class FakeHttpServer final {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    FakeHttpServer();
    ~FakeHttpServer(); // closes every connection and stops the thread
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // Listens on 127.0.0.1 with a port the system picks.
    bool listen();
    // Stops listening and drops every open or held connection.
    void close();
    quint16 port() const;
    // http://127.0.0.1:<port> followed by the path (which may carry a query).
    QUrl url(const QString &path = QStringLiteral("/")) const;

    void setResponse(const ScriptedReply &reply); // the default answer
    void setHandler(Handler handler);             // replaces the default answer
    void enqueue(const ScriptedReply &reply);     // answers the next request not yet answered

    // Each answer closes its connection (an old or misconfigured server).
    void setClosesConnections(bool closes);
    // A kept connection left idle this long is closed, as services do (zero: never).
    void setIdleTimeout(std::chrono::milliseconds timeout);
    // A new connection answers nothing before it is this old: a stand-in for the round trips of
    // the TCP and TLS handshakes to a distant server.
    void setConnectionSetupDelay(std::chrono::milliseconds delay);
    // Connections accepted so far.
    int connectionCount() const;

    // While holding, complete requests wait unanswered; releasing answers them in order.
    void setHolding(bool holding);
    int heldCount() const;

    QList<RecordedRequest> requests() const;
    int requestCount() const;
    // Drops what was recorded (a long run's memory); the count starts again from zero.
    void forgetRequests();
    // Blocks until at least `count` requests arrived; false after the time-out.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A loopback URL on which nothing listens (the port was just free), for connection-refused cases.
QUrl unusedLoopbackUrl(const QString &path = QStringLiteral("/"));

} // namespace murvane::test
