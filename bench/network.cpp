// What one HTTP round trip through the network layer costs a blocking caller: posting to the
// network thread, Qt's HTTP stack on a kept-alive loopback connection, and the hop back.

#include "Network/HttpClient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <future>

using namespace murvane;

namespace {

// Answers every request on a connection at once with a small JSON body, keeping it open.
class InstantServer final {
public:
    // Starts the server thread, then blocks on the promise until the listener on that thread
    // reports its port, so url() is valid as soon as construction returns.
    InstantServer()
    {
        m_thread.start();
        std::promise<quint16> listening;
        // m_context lives on m_thread, so this call is queued there; capturing listening by
        // reference works because the constructor waits on its future before it goes out of scope.
        QMetaObject::invokeMethod(m_context, [this, &listening] {
            auto *server = new QTcpServer(m_context);
            QObject::connect(server, &QTcpServer::newConnection, server, [server] {
                while (QTcpSocket *socket = server->nextPendingConnection())
                    serve(socket);
            });
            // Port 0 lets the system pick a free loopback port, which serverPort() then reports.
            server->listen(QHostAddress::LocalHost, 0);
            listening.set_value(server->serverPort());
        });
        m_port = listening.get_future().get();
    }
    ~InstantServer()
    {
        // The server and its sockets belong to the server thread, so they are deleted there, and
        // the call blocks until that finishes, before the thread is stopped.
        QMetaObject::invokeMethod(m_context, [this] { qDeleteAll(m_context->children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/clean").arg(m_port)); }

private:
    static void serve(QTcpSocket *socket)
    {
        // The shared buffer keeps partial request bytes between readyRead calls.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            // Loops so that several requests arriving in one read each get an answer.
            for (;;) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                qsizetype length = 0;
                // Lowercasing makes the header name case-insensitive; 15 is the length of
                // "content-length:", so "Content-Length: 68" yields 68.
                const qsizetype at = buffer->toLower().indexOf("content-length:");
                if (at >= 0 && at < headEnd)
                    length = buffer->mid(at + 15, buffer->indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // With the head ending at 100 and a length of 68, this waits for 172 bytes.
                if (buffer->size() < headEnd + 4 + length)
                    return;
                buffer->remove(0, headEnd + 4 + length);
                // Content-Length 15 matches the byte count of the JSON body.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n"
                              "{\"text\":\"done\"}");
            }
        });
    }

    QThread m_thread;
    // Runs after m_thread is built, because m_thread is declared first.
    QObject *m_context = [this] {
        auto *context = new QObject;
        context->moveToThread(&m_thread);
        return context;
    }();
    quint16 m_port = 0;
};

} // namespace

static void BM_HttpPostRoundTrip(benchmark::State &state)
{
    InstantServer server;
    HttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.url = server.url();
    request.headers = {{"Authorization", "Bearer bench"}, {"Content-Type", "application/json"}};
    request.body = R"({"text":"hello there, this is a short take","cleanup_level":"light"})";
    for (auto _ : state) {
        // Each call blocks the benchmark thread until the response or failure returns.
        const HttpResult result = client.send(request);
        if (!result || result.value().status != 200) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
}
BENCHMARK(BM_HttpPostRoundTrip)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the network thread's event loop wants one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
