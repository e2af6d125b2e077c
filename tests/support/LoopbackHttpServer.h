#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (free port) for network tests: records every request and
// answers with canned responses. One request per connection; no chunked request bodies.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace murvane::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static HttpResponse json(const QByteArray &body, int status = 200);
    static HttpResponse text(const QByteArray &body, int status = 200);
};

class LoopbackHttpServer final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 with a port the system picks.
    bool listen();
    void close();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // The same answer to every request (the default is 404 with an empty body).
    void setResponse(const HttpResponse &response);
    void setHandler(Handler handler);

    // While holding, complete requests wait unanswered; releasing answers them in order.
    void setHolding(bool holding);
    int heldCount() const { return int(m_held.size()); }

    const QList<HttpRequest> &requests() const { return m_requests; }

signals:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpRequest &request);

    QTcpServer m_server;
    Handler m_handler;
    bool m_holding = false;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, HttpRequest>> m_held;
    QList<HttpRequest> m_requests;
};

// A loopback URL on which nothing listens (the port was just free), for connection-refused cases.
QUrl unusedLoopbackUrl(const QString &path = QStringLiteral("/"));

} // namespace murvane::test
