/*
 * Serves scripted HTTP/1.1 on a loopback port from a dedicated ServerThread, while the public
 * methods lock Impl's mutex to change shared settings or hand work to that thread. accept() gives
 * each socket an idle timer and a read buffer. read() gathers bytes until the head and the
 * Content-Length body are complete, records the request, wakes waiters, and either holds it or
 * passes it to answer(). answer() takes the next queued reply or the handler's reply. It writes
 * the response after the larger of the reply's delay and any remaining set-up delay, then rearms
 * the connection for its next request unless it closes.
 */
#include "testlib/FakeHttpServer.h"

#include "testlib/ServerThread.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace murvane::test {

namespace {

// Unlisted statuses get the generic phrase "Status"; clients go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

struct FakeHttpServer::Impl {
    // Shared with the test's thread.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    // Until replaced, every request gets 404 with no headers and an empty body.
    Handler handler = [](const RecordedRequest &) { return ScriptedReply{404, {}, {}}; };
    std::deque<ScriptedReply> queue;
    bool holding = false;
    // QPointer lets the release skip sockets that were deleted while their request was held.
    QList<QPair<QPointer<QTcpSocket>, RecordedRequest>> held;
    QList<RecordedRequest> requests;
    quint16 port = 0;
    bool closesConnections = false;
    // Zero disables the idle timer; the same holds for setupDelay.
    std::chrono::milliseconds idleTimeout {0};
    std::chrono::milliseconds setupDelay {0};
    int connections = 0;

    // Server thread only.
    QTcpServer *server = nullptr;
    // A socket has an entry only while a request is being read: it is erased once the request is
    // complete and reinserted after the answer, so bytes arriving in between stay in the socket.
    QHash<QTcpSocket *, QByteArray> buffers; // still reading the request
    QList<QPointer<QTcpSocket>> sockets;     // every connection, for close()

    void accept()
    {
        // One newConnection signal may cover several pending connections, so all of them are
        // drained.
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            std::chrono::milliseconds delay {0};
            std::chrono::milliseconds idleFor {0};
            {
                std::lock_guard lock(mutex);
                ++connections;
                delay = setupDelay;
                idleFor = idleTimeout;
            }
            // Stores the absolute time of the first allowed answer: with a 200 ms set-up delay, a
            // connection accepted at time t answers nothing before t + 200.
            socket->setProperty("usableAt", QDateTime::currentMSecsSinceEpoch() + delay.count());
            // As a child of the socket the timer dies with it; later code finds it by its object
            // name.
            auto *idle = new QTimer(socket);
            idle->setSingleShot(true);
            idle->setObjectName(QStringLiteral("idle"));
            QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->disconnectFromHost(); });
            if (idleFor.count() > 0)
                idle->start(idleFor); // a connection opened early and never used goes too
            buffers.insert(socket, {});
            sockets.append(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            // deleteLater is used because this runs inside the socket's own signal.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void read(QTcpSocket *socket)
    {
        auto buffer = buffers.find(socket);
        // No entry means the last request on this connection is still held or delayed, so new
        // bytes wait until deliver calls read again.
        if (buffer == buffers.end())
            return; // already complete
        buffer->append(socket->readAll());
        // Any bytes at all stop the idle countdown, even a partial request.
        if (auto *idle = socket->findChild<QTimer *>(QStringLiteral("idle")))
            idle->stop();
        RecordedRequest request;
        // An incomplete head returns here and keeps the buffer for the next readyRead.
        const std::optional<qsizetype> bodyStart = parseRequestHead(*buffer, request);
        if (!bodyStart)
            return;
        const qsizetype length = contentLength(request);
        // With the body starting at 120, a length of 50 and 150 bytes buffered, only 30 body bytes
        // are in, so it waits.
        if (buffer->size() - *bodyStart < length)
            return;
        request.body = buffer->mid(*bodyStart, length);
        request.parts = parseMultipart(request.header("Content-Type"), request.body);
        // The connection reads its next request once this one is answered.
        buffers.erase(buffer);

        bool hold = false;
        {
            std::lock_guard lock(mutex);
            // The request is recorded before it is held or answered, so waitForRequests and
            // requests() see held requests as well.
            requests.append(request);
            hold = holding;
            if (hold)
                held.append({QPointer<QTcpSocket>(socket), request});
        }
        // Waiters are notified after the lock is released so they can take it at once.
        arrived.notify_all();
        if (!hold)
            answer(socket, request);
    }

    ScriptedReply replyFor(const RecordedRequest &request)
    {
        // The handler is copied under the lock and called outside it, so a slow handler does not
        // block the test thread's setters, and setHandler may swap it meanwhile.
        Handler current;
        {
            std::lock_guard lock(mutex);
            // A queued reply answers the next request whatever its path, and is used once.
            if (!queue.empty()) {
                ScriptedReply next = queue.front();
                queue.pop_front();
                return next;
            }
            current = handler;
        }
        return current(request);
    }

    void answer(QTcpSocket *socket, const RecordedRequest &request)
    {
        const ScriptedReply reply = replyFor(request);
        // Silence writes nothing and never reinserts the buffer, so the connection stays open but
        // reads no further request.
        if (reply.action == ScriptedReply::Action::silence)
            return;
        // The client's Connection header is compared case-insensitively.
        bool closing = request.header("Connection").toLower() == "close";
        std::chrono::milliseconds idle {0};
        {
            std::lock_guard lock(mutex);
            closing = closing || closesConnections;
            idle = idleTimeout;
        }
        const auto deliver = [this, socket, reply, closing, idle] {
            // Drop aborts, resetting the connection without sending a byte.
            if (reply.action == ScriptedReply::Action::drop) {
                socket->abort();
                return;
            }
            // Garbled sends the raw body with no status line or headers, then closes gracefully.
            if (reply.action == ScriptedReply::Action::garbled) {
                socket->write(reply.body);
                socket->disconnectFromHost();
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            // Content-Length and Connection are always written first, so a scripted header of the
            // same name appears twice.
            head += closing ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
            for (const auto &[name, value] : reply.headers)
                head += name + ": " + value + "\r\n";
            head += "\r\n";
            socket->write(head + reply.body);
            if (closing) {
                socket->disconnectFromHost();
                return;
            }
            // A kept connection is readied for its next request and its idle countdown restarted.
            buffers.insert(socket, {});
            if (auto *timer = socket->findChild<QTimer *>(QStringLiteral("idle")); timer && idle.count() > 0)
                timer->start(idle);
            // Bytes of a pipelined request that arrived while this one was pending raise no new
            // readyRead, so they are read now.
            if (socket->bytesAvailable() > 0)
                read(socket);
        };
        // A connection still in its set-up answers once it is through.
        const qint64 untilUsable = socket->property("usableAt").toLongLong() - QDateTime::currentMSecsSinceEpoch();
        // untilUsable turns negative once set-up is over and is clamped to zero; a 50 ms reply
        // delay with 120 ms of set-up left waits 120 ms.
        const auto wait = std::max(reply.delay, std::chrono::milliseconds(std::max<qint64>(untilUsable, 0)));
        if (wait.count() > 0)
            QTimer::singleShot(wait, socket, deliver); // skipped when the client went away
        else
            deliver();
    }

    void closeAll()
    {
        // The QTcpServer object is kept, so a later listen() reuses it.
        if (server)
            server->close();
        {
            std::lock_guard lock(mutex);
            held.clear();
        }
        buffers.clear();
        // Exchanging empties the list, so a second close finds nothing; disconnect() drops the
        // lambdas so the disconnected handler no longer touches buffers.
        for (const QPointer<QTcpSocket> &socket : std::exchange(sockets, {})) {
            if (socket) {
                socket->disconnect();
                socket->abort();
                socket->deleteLater();
            }
        }
    }

    // Last, so it stops (deleting its objects) while the state above still exists.
    ServerThread thread{QStringLiteral("fake-http")};
};

FakeHttpServer::FakeHttpServer()
    : m_impl(std::make_unique<Impl>())
{
}

FakeHttpServer::~FakeHttpServer()
{
    close();
}

bool FakeHttpServer::listen()
{
    bool listening = false;
    m_impl->thread.run([&] {
        Impl &impl = *m_impl;
        // The QTcpServer is created once, owned by the thread's context object, and port 0 lets
        // the system choose a free port.
        if (!impl.server) {
            impl.server = new QTcpServer(impl.thread.context());
            QObject::connect(impl.server, &QTcpServer::newConnection, impl.server, [&impl] { impl.accept(); });
        }
        listening = impl.server->listen(QHostAddress::LocalHost, 0);
        std::lock_guard lock(impl.mutex);
        // The port is published under the lock because port() is read from other threads.
        impl.port = impl.server->serverPort();
    });
    return listening;
}

void FakeHttpServer::close()
{
    m_impl->thread.run([this] { m_impl->closeAll(); });
}

quint16 FakeHttpServer::port() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->port;
}

QUrl FakeHttpServer::url(const QString &path) const
{
    // The path is appended verbatim, so it must begin with '/'.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FakeHttpServer::setResponse(const ScriptedReply &reply)
{
    // Every request gets a copy of the same reply.
    setHandler([reply](const RecordedRequest &) { return reply; });
}

void FakeHttpServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->handler = std::move(handler);
}

void FakeHttpServer::enqueue(const ScriptedReply &reply)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->queue.push_back(reply);
}

void FakeHttpServer::setHolding(bool holding)
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->holding = holding;
    }
    // Turning holding on only sets the flag; requests are held as they complete.
    if (holding)
        return;
    // On the server thread, takes every held request and answers it in arrival order, skipping
    // sockets that have since gone away.
    m_impl->thread.post([this] {
        QList<QPair<QPointer<QTcpSocket>, RecordedRequest>> released;
        {
            std::lock_guard lock(m_impl->mutex);
            released = std::exchange(m_impl->held, {});
        }
        for (const auto &[socket, request] : released) {
            if (socket)
                m_impl->answer(socket, request);
        }
    });
}

void FakeHttpServer::setClosesConnections(bool closes)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->closesConnections = closes;
}

void FakeHttpServer::setIdleTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->idleTimeout = timeout;
}

void FakeHttpServer::setConnectionSetupDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->setupDelay = delay;
}

int FakeHttpServer::connectionCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->connections;
}

int FakeHttpServer::heldCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return int(m_impl->held.size());
}

QList<RecordedRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

int FakeHttpServer::requestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return int(m_impl->requests.size());
}

void FakeHttpServer::forgetRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

bool FakeHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    // Returns at once when enough requests are already recorded; after forgetRequests the count
    // starts again from zero.
    return m_impl->arrived.wait_for(lock, timeout, [&] { return m_impl->requests.size() >= count; });
}

// Binds port 0 only to learn a free port, then releases it; the port may be taken again before it
// is used.
QUrl unusedLoopbackUrl(const QString &path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

} // namespace murvane::test
