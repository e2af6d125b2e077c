#pragma once
// A WebSocket server on 127.0.0.1 (a free port) for network tests, on its own thread. It records
// every upgrade request and every frame clients send (in order, across connections), greets each
// new client with scripted frames, answers frames through a handler, and can refuse upgrades with
// an HTTP status or leave them unanswered (a stalled handshake). Every method is thread-safe; the
// handler runs on the server's thread.

#include "testlib/RecordedRequest.h"
#include "testlib/WebSocketFrame.h"

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace murvane::test {

class FakeWebSocketServer final {
public:
    // The frames to send back for one received text or binary frame; a close frame closes.
    using FrameHandler = std::function<QList<WebSocketFrame>(const WebSocketFrame &received)>;

    FakeWebSocketServer();
    ~FakeWebSocketServer(); // drops every connection and stops the thread
    FakeWebSocketServer(const FakeWebSocketServer &) = delete;
    FakeWebSocketServer &operator=(const FakeWebSocketServer &) = delete;

    bool listen();
    void close(); // stops listening and drops every connection without a close frame
    quint16 port() const;
    // ws://127.0.0.1:<port> followed by the path (which may carry a query).
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Sent to every client right after its upgrade completes.
    void setGreeting(const QList<WebSocketFrame> &frames);
    void setFrameHandler(FrameHandler handler);
    // Answers later upgrades with this status (and body) and closes; 0 accepts again.
    void refuseUpgrades(int status, const QByteArray &body = QByteArray());
    // Accepts later connections but never answers their upgrade request.
    void stallUpgrades(bool stall);

    // Sends to every open connection now (a close frame closes them with its code and reason).
    void send(const WebSocketFrame &frame);

    QList<RecordedRequest> upgradeRequests() const;
    // Text and binary frames from clients, plus one close entry when each connection ends.
    QList<WebSocketFrame> receivedFrames() const;
    // Drops what was recorded (a long run's memory); the counts start again from zero.
    void forgetFrames();
    int openConnectionCount() const;

    // Block until the counts are reached; false after the time-out.
    bool waitForUpgradeRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForFrames(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace murvane::test
