/*
 * Runs the fake WebSocket server on its own thread: all Qt objects are created and used there,
 * while the test's thread reads and changes the shared settings and records under one mutex. A
 * plain TCP server accepts each connection and peeks at its upgrade request to record it. It then
 * refuses the request, stalls it, or hands the socket to a QWebSocketServer. Each adopted client
 * is greeted, its frames are recorded and answered through the handler, and its end is recorded as
 * a close frame. record() pairs every change of shared state with a notification, which the
 * waitFor methods wait on.
 */
#include "testlib/FakeWebSocketServer.h"

#include "testlib/ServerThread.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace murvane::test {

namespace {
// Recorded as the close code when a connection ends without aboutToClose having been seen, that is
// without a close handshake.
constexpr int abnormalClosure = 1006;
}

struct FakeWebSocketServer::Impl {
    // Shared with the test's thread.
    mutable std::mutex mutex;
    // Notified after each record(), so waitForUpgradeRequests() and waitForFrames() re-check their
    // counts.
    mutable std::condition_variable changed;
    QList<WebSocketFrame> greeting;
    FrameHandler handler;
    // Zero accepts upgrades; a positive value is the HTTP status sent back instead.
    int refusal = 0;
    QByteArray refusalBody;
    bool stalling = false;
    QList<RecordedRequest> upgrades;
    QList<WebSocketFrame> received;
    int openCount = 0;
    quint16 port = 0;

    // Server thread only. Our own TCP front reads the upgrade request first (peeking, so the
    // WebSocket server can still read it) to record it and to refuse or stall it when asked.
    QTcpServer *front = nullptr;
    QWebSocketServer *webSockets = nullptr;
    // Sockets accepted but not yet handed to the WebSocket server; QPointer turns null once a
    // disconnected socket deletes itself.
    QList<QPointer<QTcpSocket>> pendingSockets;
    QList<QPointer<QWebSocket>> clients;

    // Runs the change under the lock, then wakes waiters after releasing it, so a woken waiter can
    // take the lock at once.
    void record(const std::function<void()> &change)
    {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }

    void accept()
    {
        while (QTcpSocket *socket = front->nextPendingConnection()) {
            pendingSockets.append(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, front, [this, socket] { readUpgrade(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void readUpgrade(QTcpSocket *socket)
    {
        // Peeking leaves the bytes buffered for the WebSocket server's handshake; each readyRead
        // peeks again from the start.
        const QByteArray head = socket->peek(socket->bytesAvailable());
        RecordedRequest request;
        // Nothing is decided while the head does not parse; a later readyRead tries again with
        // more bytes.
        if (!parseRequestHead(head, request))
            return;
        // Drops the readyRead handler, which has `front` as its context, so the request is acted
        // on once; the deleteLater-on-disconnect connection stays.
        socket->disconnect(front); // decided once
        int status = 0;
        QByteArray body;
        bool stall = false;
        // The refusal and stall settings are copied under the lock, so a test that changes them
        // concurrently affects only later requests.
        record([&] {
            upgrades.append(request);
            status = refusal;
            body = refusalBody;
            stall = stalling;
        });
        // A stalled socket stays in pendingSockets, which is how closeAll() finds it and aborts
        // it.
        if (stall)
            return; // never answered; close() drops it
        if (status > 0) {
            // Discards the buffered request before answering; for example status 503 with body
            // "busy" is answered with "HTTP/1.1 503 Refused" and Content-Length 4.
            socket->readAll();
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " Refused\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
            return;
        }
        pendingSockets.removeAll(socket);
        // Removes every connection on the socket, including its own deleteLater on disconnect, so
        // the WebSocket server alone decides its lifetime from here.
        socket->disconnect(); // the WebSocket server takes over
        webSockets->handleConnection(socket);
        // The request is already buffered, so no new readyRead would wake the handshake.
        QMetaObject::invokeMethod(socket, [socket] { emit socket->readyRead(); }, Qt::QueuedConnection);
    }

    void adopt()
    {
        while (QWebSocket *client = webSockets->nextPendingConnection()) {
            // Parented to the thread's context object, so the client is deleted with the other
            // server-thread objects when the thread stops.
            client->setParent(thread.context());
            clients.append(client);
            // Shared between the two handlers: aboutToClose sets it during a close handshake, so
            // that disconnected knows whether closeCode() and closeReason() mean anything.
            auto closing = std::make_shared<bool>(false);
            QObject::connect(client, &QWebSocket::aboutToClose, client, [closing] { *closing = true; });
            QObject::connect(client, &QWebSocket::textMessageReceived, client, [this, client](const QString &message) {
                receive(client, WebSocketFrame::text(message.toUtf8()));
            });
            QObject::connect(client, &QWebSocket::binaryMessageReceived, client, [this, client](const QByteArray &message) {
                receive(client, WebSocketFrame::binary(message));
            });
            QObject::connect(client, &QWebSocket::disconnected, client, [this, client, closing] {
                // Without a handshake the close entry carries 1006 and an empty reason.
                const int code = *closing ? int(client->closeCode()) : abnormalClosure;
                const QString reason = *closing ? client->closeReason() : QString();
                record([&] {
                    received.append(WebSocketFrame::close(code, reason));
                    --openCount;
                });
                clients.removeAll(client);
                client->deleteLater();
            });
            QList<WebSocketFrame> hello;
            record([&] {
                ++openCount;
                hello = greeting;
            });
            // The greeting is copied under the lock but sent outside it.
            deliver(client, hello);
        }
    }

    void receive(QWebSocket *client, const WebSocketFrame &frame)
    {
        // The handler is copied under the lock and called outside it, so a handler that calls
        // setFrameHandler() or another setter does not block on the mutex.
        FrameHandler current;
        record([&] {
            received.append(frame);
            current = handler;
        });
        if (current)
            deliver(client, current(frame));
    }

    static void deliver(QWebSocket *client, const QList<WebSocketFrame> &frames)
    {
        // Frames after the first close frame are not sent, because the connection is closing.
        for (const WebSocketFrame &frame : frames) {
            switch (frame.type) {
            case WebSocketFrame::Type::text:
                client->sendTextMessage(QString::fromUtf8(frame.data));
                break;
            case WebSocketFrame::Type::binary:
                client->sendBinaryMessage(frame.data);
                break;
            case WebSocketFrame::Type::close:
                client->close(QWebSocketProtocol::CloseCode(frame.closeCode), frame.closeReason);
                return;
            }
        }
    }

    void closeAll()
    {
        if (front)
            front->close();
        // Both lists are emptied before the loops run. Disconnecting before abort() keeps the
        // disconnected handler from recording a close entry or changing the count, which is
        // instead reset below.
        for (const QPointer<QTcpSocket> &socket : std::exchange(pendingSockets, {})) {
            if (socket) {
                socket->disconnect();
                socket->abort();
                socket->deleteLater();
            }
        }
        for (const QPointer<QWebSocket> &client : std::exchange(clients, {})) {
            if (client) {
                client->disconnect();
                client->abort();
                client->deleteLater();
            }
        }
        record([&] { openCount = 0; });
    }

    // Last, so it stops (deleting its objects) while the state above still exists.
    ServerThread thread{QStringLiteral("fake-websocket")};
};

FakeWebSocketServer::FakeWebSocketServer()
    : m_impl(std::make_unique<Impl>())
{
}

FakeWebSocketServer::~FakeWebSocketServer()
{
    close();
}

bool FakeWebSocketServer::listen()
{
    bool listening = false;
    m_impl->thread.run([&] {
        Impl &impl = *m_impl;
        if (!impl.front) {
            // Created once on the server thread; a listen() after close() reuses these objects and
            // listens again.
            impl.front = new QTcpServer(impl.thread.context());
            impl.webSockets = new QWebSocketServer(QStringLiteral("fake"), QWebSocketServer::NonSecureMode,
                                                   impl.thread.context());
            QObject::connect(impl.front, &QTcpServer::newConnection, impl.front, [&impl] { impl.accept(); });
            QObject::connect(impl.webSockets, &QWebSocketServer::newConnection, impl.webSockets, [&impl] { impl.adopt(); });
        }
        listening = impl.front->listen(QHostAddress::LocalHost, 0);
        // The port is stored under the lock so port() and url() can read it from the test's
        // thread; it stays 0 when listening failed.
        impl.record([&] { impl.port = impl.front->serverPort(); });
    });
    return listening;
}

void FakeWebSocketServer::close()
{
    // Runs on the server thread because the sockets and servers belong to it.
    m_impl->thread.run([this] { m_impl->closeAll(); });
}

quint16 FakeWebSocketServer::port() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->port;
}

QUrl FakeWebSocketServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FakeWebSocketServer::setGreeting(const QList<WebSocketFrame> &frames)
{
    m_impl->record([&] { m_impl->greeting = frames; });
}

void FakeWebSocketServer::setFrameHandler(FrameHandler handler)
{
    m_impl->record([&] { m_impl->handler = std::move(handler); });
}

void FakeWebSocketServer::refuseUpgrades(int status, const QByteArray &body)
{
    m_impl->record([&] {
        m_impl->refusal = status;
        m_impl->refusalBody = body;
    });
}

void FakeWebSocketServer::stallUpgrades(bool stall)
{
    m_impl->record([&] { m_impl->stalling = stall; });
}

void FakeWebSocketServer::send(const WebSocketFrame &frame)
{
    // Each open client gets the frame through deliver(), so a close frame closes every one of
    // them.
    m_impl->thread.run([&] {
        for (const QPointer<QWebSocket> &client : std::as_const(m_impl->clients)) {
            if (client)
                Impl::deliver(client, {frame});
        }
    });
}

QList<RecordedRequest> FakeWebSocketServer::upgradeRequests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->upgrades;
}

QList<WebSocketFrame> FakeWebSocketServer::receivedFrames() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->received;
}

// Does not notify `changed`; waits count again from the emptied lists.
void FakeWebSocketServer::forgetFrames()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->received.clear();
    m_impl->upgrades.clear();
}

int FakeWebSocketServer::openConnectionCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->openCount;
}

bool FakeWebSocketServer::waitForUpgradeRequests(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    // The predicate is checked before the first wait and after each notification; the result is
    // whether the count was reached.
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->upgrades.size() >= count; });
}

bool FakeWebSocketServer::waitForFrames(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->received.size() >= count; });
}

} // namespace murvane::test
