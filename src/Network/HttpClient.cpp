#include "Network/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <utility>

namespace murvane {

namespace {

HttpResult failure(HttpFailure::Kind kind, QString message)
{
    return HttpResult(Failure{HttpFailure{kind, std::move(message)}});
}

// Qt sets an error for 4xx/5xx answers too; only these codes mean the answer itself is complete.
// Qt reports every 4xx/5xx as an error too (a 400 as a protocol error, 302); with a status in
// hand only the transport and proxy codes (below 200) mean the answer did not arrive.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError || int(error) >= 200;
}

HttpFailure::Kind transportKind(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return HttpFailure::Kind::connection;
    case QNetworkReply::HostNotFoundError:
        return HttpFailure::Kind::hostNotFound;
    case QNetworkReply::TimeoutError:
        return HttpFailure::Kind::timedOut;
    case QNetworkReply::OperationCanceledError:
        return HttpFailure::Kind::cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailure::Kind::tls;
    default:
        break;
    }
    const int code = int(error);
    if (code >= 101 && code <= 199)
        return HttpFailure::Kind::proxy;
    // A reply that never produced a status (malformed, cut short, or a send the transport would
    // have had to repeat) failed on the way like a dropped connection.
    return HttpFailure::Kind::connection;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr int maxRedirects = 10;

// A request body Qt can read once but never rewind. Qt's HTTP layer re-sends a request whose
// connection dropped before the answer (a POST included) by rewinding its body; refusing the
// rewind turns that re-send into a failure, so the server sees each of our uploads at most once.
// (Qt never consults an empty body: a request without content may still be repeated by Qt.)
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return m_data.size(); }
    bool reset() override { return false; }
    bool seek(qint64 position) override { return position == pos() && QIODevice::seek(position); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_data.size()) - pos());
        if (count <= 0)
            return count == 0 ? 0 : -1;
        std::memcpy(data, m_data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
};

// Qt's error texts may quote the URL; keep its query and user info out of our messages.
QString withoutQuery(QString message, const QUrl &url)
{
    const QUrl bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    message.replace(url.toString(), bare.toString());
    message.replace(url.toDisplayString(), bare.toDisplayString());
    message.replace(QString::fromUtf8(url.toEncoded()), QString::fromUtf8(bare.toEncoded()));
    return message;
}

// One request in flight, owned by the network thread's context object.
class HttpFlight final : public QObject {
public:
    HttpFlight(QObject *parent, HttpClient::Completion done, std::function<void(HttpFlight *)> gone)
        : QObject(parent)
        , m_done(std::move(done))
        , m_gone(std::move(gone))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { abort(Abort::timedOut); });
    }

    void start(QNetworkAccessManager &network, const HttpRequest &request, const CancellationToken &token,
               QObject *context)
    {
        m_network = &network;
        m_request = request;
        sendHop();
        m_timer.start(std::max(request.timeout, std::chrono::milliseconds(1)));
        // The callback may run on any thread: only queue the abort to this one.
        QPointer<HttpFlight> self(this);
        m_registration = token.onCancel([context, self] {
            QMetaObject::invokeMethod(
                context, [self] {
                    if (self)
                        self->abort(Abort::cancelled);
                },
                Qt::QueuedConnection);
        });
    }

    void shutDown() { complete(failure(HttpFailure::Kind::cancelled, QStringLiteral("the network layer stopped"))); }

private:
    enum class Abort { none, timedOut, cancelled };

    // One request on the wire. Redirects are followed here, not by Qt, so that nothing (least of
    // all the credentials) goes to another origin.
    void sendHop()
    {
        QNetworkRequest qtRequest(m_request.url);
        for (const auto &[name, value] : m_request.headers)
            qtRequest.setRawHeader(name, value);
        qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qtRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        qtRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

        // A bodiless GET goes out without "Content-Length: 0"; every other method keeps its length.
        const bool bodiless = m_request.body.isEmpty() && (m_request.method == "GET" || m_request.method == "HEAD");
        if (bodiless) {
            m_reply = m_network->sendCustomRequest(qtRequest, m_request.method);
        } else {
            qtRequest.setHeader(QNetworkRequest::ContentLengthHeader, m_request.body.size());
            m_reply = m_network->sendCustomRequest(qtRequest, m_request.method, new OneShotBody(m_request.body, this));
        }
        const auto progressed = [this] {
            if (m_timer.isActive())
                m_timer.start();
        };
        connect(m_reply, &QNetworkReply::uploadProgress, this, progressed);
        connect(m_reply, &QNetworkReply::downloadProgress, this, progressed);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, progressed);
        connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
    }

    // True when the answer is a redirect this flight handles (the next hop is on its way, or the
    // flight failed for too many of them).
    bool followedRedirect(int status)
    {
        if (!isRedirect(status) || !m_reply->hasRawHeader("Location"))
            return false;
        const QUrl target = m_request.url.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
        if (!target.isValid() || !sameOrigin(target, m_request.url))
            return false;
        if (++m_redirects > maxRedirects) {
            complete(failure(HttpFailure::Kind::other, QStringLiteral("Too many redirects.")));
            return true;
        }
        m_request.url = target;
        // As browsers do: 307 and 308 repeat the request, the others fetch the new place.
        if (status != 307 && status != 308) {
            if (m_request.method != "HEAD")
                m_request.method = "GET";
            m_request.body.clear();
            m_request.headers.removeIf([](const auto &header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
        releaseReply();
        sendHop();
        return true;
    }

    void releaseReply()
    {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }

    void abort(Abort reason)
    {
        if (!m_reply || m_abort != Abort::none)
            return;
        m_abort = reason;
        m_reply->abort(); // finishes synchronously
    }

    void finish()
    {
        switch (m_abort) {
        case Abort::timedOut:
            return complete(failure(HttpFailure::Kind::timedOut, QStringLiteral("The request timed out.")));
        case Abort::cancelled:
            return complete(failure(HttpFailure::Kind::cancelled, QStringLiteral("The request was cancelled.")));
        case Abort::none:
            break;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = m_reply->error();
        if (status.isValid() && status.toInt() > 0 && isStatusError(error)) {
            if (followedRedirect(status.toInt()))
                return;
            HttpResponse response;
            response.status = status.toInt();
            for (const auto &[name, value] : m_reply->rawHeaderPairs())
                response.headers.append({name, value});
            response.body = m_reply->readAll();
            return complete(HttpResult(std::move(response)));
        }
        complete(failure(transportKind(error), withoutQuery(m_reply->errorString(), m_request.url)));
    }

    void complete(HttpResult result)
    {
        if (!m_done)
            return;
        HttpClient::Completion done = std::exchange(m_done, {});
        m_timer.stop();
        if (m_reply)
            releaseReply();
        m_registration.reset();
        m_gone(this);
        deleteLater();
        done(std::move(result));
    }

    HttpClient::Completion m_done;
    std::function<void(HttpFlight *)> m_gone;
    QNetworkAccessManager *m_network = nullptr;
    HttpRequest m_request; // the current hop's
    int m_redirects = 0;
    QNetworkReply *m_reply = nullptr;
    QTimer m_timer;
    Abort m_abort = Abort::none;
    CancellationToken::Registration m_registration;
};

} // namespace

struct HttpClient::Engine {
    QThread thread;
    QObject *context = nullptr; // lives on `thread`
    // Touched only on the network thread.
    QNetworkAccessManager *network = nullptr;
    std::set<HttpFlight *> flights;
    // Guards `accepting` so nothing is queued behind the final stop task.
    std::mutex mutex;
    bool accepting = true;
    std::once_flag joined;

    QNetworkAccessManager &networkAccess()
    {
        if (!network) {
            network = new QNetworkAccessManager(context);
            network->setAutoDeleteReplies(false);
        }
        return *network;
    }

    // Runs on the network thread as its last task.
    void stopOnThread()
    {
        const auto pending = flights;
        for (HttpFlight *flight : pending)
            flight->shutDown();
        const QObjectList children = context->children();
        for (QObject *child : children)
            child->disconnect();
        for (QObject *child : children)
            delete child;
        network = nullptr;
        thread.quit();
    }
};

HttpClient::HttpClient()
    : m_engine(std::make_unique<Engine>())
{
    m_engine->thread.setObjectName(QStringLiteral("murvane-network"));
    m_engine->context = new QObject;
    m_engine->context->moveToThread(&m_engine->thread);
    m_engine->thread.start();
}

HttpClient::~HttpClient()
{
    shutdown();
    delete m_engine->context;
}

void HttpClient::shutdown()
{
    Engine &engine = *m_engine;
    {
        std::lock_guard lock(engine.mutex);
        if (engine.accepting) {
            engine.accepting = false;
            QMetaObject::invokeMethod(engine.context, [&engine] { engine.stopOnThread(); }, Qt::QueuedConnection);
        }
    }
    if (isNetworkThread())
        return; // the stop task runs when this call returns to the event loop
    std::call_once(engine.joined, [&engine] { engine.thread.wait(); });
}

void HttpClient::preconnect(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    Engine *engine = m_engine.get();
    post([engine, host = url.host(), scheme, port = url.port()](QObject &) {
        // What QNetworkAccessManager::connectToHost() and connectToHostEncrypted() do, but keeping
        // the reply they drop: it would live as long as the manager, one more with every take.
        const bool secure = scheme == QLatin1String("https");
        QUrl target;
        target.setScheme(secure ? QStringLiteral("preconnect-https") : QStringLiteral("preconnect-http"));
        target.setHost(host);
        target.setPort(port > 0 ? port : (secure ? 443 : 80));
        QNetworkRequest request(target);
        if (secure) {
            // The same protocols a request offers, so the request finds this connection fit to use.
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
            request.setSslConfiguration(tls);
        }
        QNetworkReply *reply = engine->networkAccess().get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    });
}

bool HttpClient::isNetworkThread() const
{
    return QThread::currentThread() == &m_engine->thread;
}

QThread *HttpClient::networkThread() const
{
    return &m_engine->thread;
}

bool HttpClient::post(std::function<void(QObject &context)> work)
{
    Engine &engine = *m_engine;
    std::lock_guard lock(engine.mutex);
    if (!engine.accepting)
        return false;
    QObject *context = engine.context;
    QMetaObject::invokeMethod(context, [context, work = std::move(work)] { work(*context); }, Qt::QueuedConnection);
    return true;
}

bool HttpClient::run(const std::function<void(QObject &context)> &work)
{
    if (isNetworkThread()) {
        {
            std::lock_guard lock(m_engine->mutex);
            if (!m_engine->accepting)
                return false;
        }
        work(*m_engine->context);
        return true;
    }
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> wait = finished->get_future();
    if (!post([&work, finished](QObject &context) {
            work(context);
            finished->set_value();
        }))
        return false;
    wait.get();
    return true;
}

HttpResult HttpClient::send(const HttpRequest &request, const CancellationToken &token)
{
    if (isNetworkThread())
        return failure(HttpFailure::Kind::other, QStringLiteral("blocking send refused on the network thread"));
    auto outcome = std::make_shared<std::promise<HttpResult>>();
    std::future<HttpResult> result = outcome->get_future();
    send(request, token, [outcome](HttpResult value) { outcome->set_value(std::move(value)); });
    return result.get();
}

void HttpClient::send(const HttpRequest &request, const CancellationToken &token, Completion done)
{
    if (token.isCancelled()) {
        done(failure(HttpFailure::Kind::cancelled, QStringLiteral("The request was cancelled.")));
        return;
    }
    auto pending = std::make_shared<Completion>(std::move(done));
    Engine *engine = m_engine.get();
    const bool queued = post([engine, request, token, pending](QObject &context) {
        auto *flight = new HttpFlight(&context, std::move(*pending), [engine](HttpFlight *gone) {
            engine->flights.erase(gone);
        });
        engine->flights.insert(flight);
        flight->start(engine->networkAccess(), request, token, &context);
    });
    if (!queued)
        (*pending)(failure(HttpFailure::Kind::cancelled, QStringLiteral("the network layer stopped")));
}

} // namespace murvane
