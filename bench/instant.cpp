// The point of the instant path: how long the text takes once the user stops, when the earlier
// segments of the take are already transcribed. A loopback cloud answers every segment and clean
// request 50 ms after it arrives; the take is two pause-cut segments and a last stretch of speech
// (argument 1: uploaded at stop) or of flat silence (argument 0: not uploaded). Timed: stop() to
// the final text.

#include "Instant/CloudInstantFactory.h"
#include "Transcription/SegmentLane.h"
#include "Network/HttpClient.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <future>

using namespace murvane;

namespace {

constexpr int replyDelayMs = 50;

// Answers each complete request on 127.0.0.1 after 50 ms: a transcript for segments, a cleaned
// text for clean requests. Keeps connections open for further requests.
class SlowCloud final {
public:
    SlowCloud()
    {
        m_thread.start();
        std::promise<quint16> port;
        QMetaObject::invokeMethod(&m_context, [this, &port] {
            m_server = new QTcpServer(&m_context);
            m_server->listen(QHostAddress::LocalHost, 0);
            QObject::connect(m_server, &QTcpServer::newConnection, &m_context, [this] { accept(); });
            port.set_value(m_server->serverPort());
        });
        m_context.moveToThread(&m_thread);
        m_port = port.get_future().get();
    }

    ~SlowCloud()
    {
        QMetaObject::invokeMethod(&m_context, [this] { qDeleteAll(m_context.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                for (;;) {
                    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const QByteArray head = buffer->left(headEnd).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    const qsizetype length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (buffer->size() < headEnd + 4 + length)
                        return;
                    const bool clean = head.startsWith("post /v1/clean");
                    buffer->remove(0, headEnd + 4 + length);
                    const QByteArray body = clean ? QByteArray("{\"text\":\"The cleaned text of the take.\",\"cleaned\":true}")
                                                  : QByteArray("{\"text\":\"some words of this segment\"}");
                    QTimer::singleShot(replyDelayMs, socket, [socket, body] {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    });
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QThread m_thread;
    QObject m_context;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

// Counts the session's "segment N done" lines, so a take can wait for its earlier segments.
class DoneCounter final : public SystemLogSink {
public:
    void write(const QString &, const QString &, SystemLogLevel, const QString &message) override
    {
        if (!message.startsWith(QLatin1String("[instant] segment ")) || !message.contains(QLatin1String(" done ")))
            return;
        {
            std::lock_guard lock(m_mutex);
            ++m_done;
        }
        m_changed.notify_all();
    }

    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_done = 0;
    }

    bool waitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_done >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_done = 0;
};

QByteArray steady(double seconds, qint16 magnitude)
{
    const auto samples = qsizetype(seconds * 16000);
    QByteArray bytes(samples * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(i % 2 == 0 ? magnitude : qint16(-magnitude), bytes.data() + 2 * i);
    return bytes;
}

void feed(InstantPipelineSession &session, const QByteArray &pcm)
{
    for (qsizetype at = 0; at < pcm.size(); at += 640)
        session.ingest(pcm.mid(at, 640));
}

} // namespace

static void BM_InstantStopToFinalText(benchmark::State &state)
{
    SlowCloud cloud;
    auto http = std::make_shared<HttpClient>();
    auto counter = std::make_shared<DoneCounter>();
    Log::setSystemSink(counter);

    const QByteArray segment = steady(6.0, 3277) + steady(0.7, 0);
    const QByteArray lastStretch = state.range(0) ? steady(1.5, 3277) : steady(1.5, 0);
    for (auto _ : state) {
        state.PauseTiming();
        CloudInstantFactory::Request request;
        request.lane = std::make_shared<SegmentLane>(QUuid::createUuid());
        request.baseURL = cloud.baseURL();
        request.tokenProvider = [] { return std::optional<QString>(QStringLiteral("bench-token")); };
        request.postProcess = [](const QString &text) { return text; };
        request.send = [http](const HttpRequest &sent) { return http->send(sent); };
        const auto session = CloudInstantFactory::makeSession(std::move(request));
        counter->reset();
        feed(*session, segment);
        feed(*session, segment);
        feed(*session, lastStretch);
        if (!counter->waitFor(2)) {
            state.SkipWithError("earlier segments never finished");
            break;
        }
        state.ResumeTiming();

        std::promise<std::optional<InstantPipelineSession::Output>> handed;
        session->stop([&handed](std::optional<InstantPipelineSession::Output> value) { handed.set_value(std::move(value)); });
        const std::optional<InstantPipelineSession::Output> output = handed.get_future().get();

        state.PauseTiming();
        if (!output || output->finalText != QLatin1String("The cleaned text of the take.")) {
            state.SkipWithError("unexpected output");
            break;
        }
        state.ResumeTiming();
    }
    Log::setSystemSink(nullptr);
}
// 1: the last stretch is speech (one segment upload and the clean request after stop);
// 0: it is flat silence (the clean request only).
BENCHMARK(BM_InstantStopToFinalText)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    // Keep the log file out of the user's state folder.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
