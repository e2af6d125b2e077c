/*
 * Serves canned HTTP responses on the loopback interface for tests. Accepted connections get an
 * entry in m_buffers, where readFrom gathers bytes until the headers and the Content-Length body
 * are complete. It then records the request, emits requestReceived, and either answers through the
 * current handler or parks the socket in m_held until holding is released. Each answer closes its
 * connection, and close() aborts every socket still buffered or held.
 */
#include "support/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <utility>

namespace murvane::test {

namespace {

// Fills in the reason phrase of the status line; any status not listed gets the generic word, e.g.
// 418 is sent as "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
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

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // Headers are searched in the order they were sent, so a repeated header yields only its first
    // value.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    return {status, body, {{"Content-Type", "application/json"}}};
}

HttpResponse HttpResponse::text(const QByteArray &body, int status)
{
    return {status, body, {{"Content-Type", "text/plain; charset=utf-8"}}};
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
    , m_handler([](const HttpRequest &) { return HttpResponse{404, {}, {}}; })
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

bool LoopbackHttpServer::listen()
{
    // Port 0 lets the system choose; port() and url() report the real port only after this
    // succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void LoopbackHttpServer::close()
{
    m_server.close();
    // Sockets are collected as QPointer before the containers are cleared, so a socket already
    // deleted through deleteLater is skipped.
    QList<QPointer<QTcpSocket>> sockets;
    for (QTcpSocket *socket : m_buffers.keys())
        sockets.append(socket);
    for (const auto &held : std::as_const(m_held))
        sockets.append(held.first);
    m_buffers.clear();
    m_held.clear();
    for (const QPointer<QTcpSocket> &socket : sockets) {
        if (socket) {
            // Dropping this object's connections first keeps the disconnected handler installed in
            // accept() from running when abort closes the socket.
            socket->disconnect(this);
            socket->abort();
        }
    }
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpServer::setResponse(const HttpResponse &response)
{
    // The response is captured by value, so later changes to the caller's object have no effect on
    // answers.
    m_handler = [response](const HttpRequest &) { return response; };
}

void LoopbackHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void LoopbackHttpServer::setHolding(bool holding)
{
    m_holding = holding;
    if (holding)
        return;
    // The held list is swapped out before answering, so requests go out in arrival order and
    // sockets that have since closed are skipped.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, request] : held) {
        if (socket)
            answer(socket, request);
    }
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // An empty buffer marks a socket that is still awaiting a complete request.
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A client that disconnects before its request is complete loses its partial buffer.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket *socket)
{
    auto buffer = m_buffers.find(socket);
    // Bytes arriving after the request was taken find no buffer and are ignored.
    if (buffer == m_buffers.end())
        return; // already answered or closed
    buffer->append(socket->readAll());

    // Nothing is parsed until the blank line ending the headers arrives; the headers are parsed
    // again on each later read until the body is complete.
    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting on '\n' leaves a trailing '\r' on each line, which the trimmed() calls remove.
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');

    HttpRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Example: headers ending at offset 100 put the body at 104, so with Content-Length 10 the
    // request waits until the buffer holds 114 bytes; without Content-Length the body is empty.
    if (buffer->size() - bodyStart < contentLength)
        return;
    request.body = buffer->mid(bodyStart, contentLength);
    m_buffers.erase(buffer);

    // The request is recorded and signalled before any answer, so tests see it even while holding.
    m_requests.append(request);
    emit requestReceived();
    if (m_holding)
        m_held.append({QPointer<QTcpSocket>(socket), request});
    else
        answer(socket, request);
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const HttpRequest &request)
{
    const HttpResponse response = m_handler(request);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // Content-Length and Connection: close are always written first, followed by the response's
    // own headers in order.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head + response.body);
    // disconnectFromHost sends the pending bytes before closing.
    socket->disconnectFromHost();
}

QUrl unusedLoopbackUrl(const QString &path)
{
    // Binds a system-chosen free port only to learn its number, then releases it so nothing
    // listens there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

} // namespace murvane::test
