#include "Network/HttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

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
    return HttpFailure::Kind::other;
}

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
        m_url = request.url;
        QNetworkRequest qtRequest(request.url);
        for (const auto &[name, value] : request.headers)
            qtRequest.setRawHeader(name, value);
        qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qtRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

        // A bodiless GET goes out without "Content-Length: 0"; every other method keeps its length.
        const bool bodiless = request.body.isEmpty() && (request.method == "GET" || request.method == "HEAD");
        m_reply = bodiless ? network.sendCustomRequest(qtRequest, request.method)
                           : network.sendCustomRequest(qtRequest, request.method, request.body);
        const auto progressed = [this] {
            if (m_timer.isActive())
                m_timer.start();
        };
        connect(m_reply, &QNetworkReply::uploadProgress, this, progressed);
        connect(m_reply, &QNetworkReply::downloadProgress, this, progressed);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, progressed);
        connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
            if (target.scheme().compare(m_url.scheme(), Qt::CaseInsensitive) == 0)
                emit m_reply->redirectAllowed();
            else
                abort(Abort::redirectRefused);
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });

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
    enum class Abort { none, timedOut, cancelled, redirectRefused };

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
        case Abort::redirectRefused:
            return complete(failure(HttpFailure::Kind::other,
                                    QStringLiteral("A redirect to another scheme was refused.")));
        case Abort::none:
            break;
        }
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = m_reply->error();
        if (status.isValid() && status.toInt() > 0 && isStatusError(error)) {
            HttpResponse response;
            response.status = status.toInt();
            for (const auto &[name, value] : m_reply->rawHeaderPairs())
                response.headers.append({name, value});
            response.body = m_reply->readAll();
            return complete(HttpResult(std::move(response)));
        }
        complete(failure(transportKind(error), withoutQuery(m_reply->errorString(), m_url)));
    }

    void complete(HttpResult result)
    {
        if (!m_done)
            return;
        HttpClient::Completion done = std::exchange(m_done, {});
        m_timer.stop();
        if (m_reply) {
            m_reply->disconnect(this);
            if (m_reply->isRunning())
                m_reply->abort();
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        m_registration.reset();
        m_gone(this);
        deleteLater();
        done(std::move(result));
    }

    HttpClient::Completion m_done;
    std::function<void(HttpFlight *)> m_gone;
    QUrl m_url;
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
