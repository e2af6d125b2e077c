// What the coordinator and the network layer add to a batch take: from the end of the take
// (finishStreaming) to the text, against a loopback server that answers at once, with the take
// uploaded as the maker's cloud dictate request; and the coordinator alone with a batch client
// that answers at once.

#include "Audio/AudioFormat.h"
#include "Network/HttpClient.h"
#include "Providers/Cloud/QORCloudBatchClient.h"
#include "Transcription/TranscriptionCoordinator.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <future>
#include <thread>

using namespace murvane;

namespace {

// Answers every complete request on 127.0.0.1 at once with a fixed transcript.
class InstantServer final {
public:
    InstantServer()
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

    ~InstantServer()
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
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const QByteArray head = buffer->left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                if (buffer->size() < headEnd + 4 + length)
                    return;
                buffer->clear();
                const QByteArray body = "{\"text\":\"hello world\"}";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QThread m_thread;
    QObject m_context;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

// A batch client that answers at once, to separate the coordinator's own share.
class InstantBatchClient final : public BatchTranscribing {
public:
    void transcribe(const QByteArray &, Completion completion) override { completion(QStringLiteral("hello world")); }
    QString uploadTarget() const override { return QStringLiteral("bench"); }
};

// A take lasts seconds: by its end the coordinator's queue thread has long been started and
// is waiting. Give a fresh one that time outside the measurement.
void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

QString finishTake(const std::shared_ptr<TranscriptionCoordinator> &coordinator, const QByteArray &wav)
{
    std::promise<QString> text;
    coordinator->finishStreaming(wav, [&text](const QString &result, bool) { text.set_value(result); });
    return text.get_future().get();
}

QByteArray takeOf(qint64 milliseconds)
{
    return AudioFormat::wavFile(QByteArray(milliseconds * AudioFormat::bytesPerSecond / 1000, '\x11'));
}

} // namespace

static void BM_BatchTakeOverLoopback(benchmark::State &state)
{
    InstantServer server;
    HttpClient http;
    QORCloudConfig config;
    config.baseURL = server.baseURL();
    config.token = QStringLiteral("bench-token");
    const QByteArray wav = takeOf(state.range(0));
    for (auto _ : state) {
        // A take's coordinator exists from its start; only the end of the take is timed.
        state.PauseTiming();
        auto coordinator = TranscriptionCoordinator::create(
            [] { return nullptr; }, [&] { return std::make_shared<QORCloudBatchClient>(config, http); });
        settle();
        state.ResumeTiming();
        const QString text = finishTake(coordinator, wav);
        state.PauseTiming();
        coordinator.reset();
        state.ResumeTiming();
        if (text != QLatin1String("hello world"))
            state.SkipWithError("unexpected transcript");
    }
}
// The argument is the take's length in milliseconds.
BENCHMARK(BM_BatchTakeOverLoopback)->Arg(100)->Arg(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

static void BM_BatchTakeCoordinatorOnly(benchmark::State &state)
{
    const QByteArray wav = takeOf(5000);
    for (auto _ : state) {
        state.PauseTiming();
        auto coordinator = TranscriptionCoordinator::create(
            [] { return nullptr; }, [] { return std::make_shared<InstantBatchClient>(); });
        settle();
        state.ResumeTiming();
        benchmark::DoNotOptimize(finishTake(coordinator, wav));
        state.PauseTiming();
        coordinator.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchTakeCoordinatorOnly)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
