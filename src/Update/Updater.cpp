#include "Update/Updater.h"

#include "Support/Log.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>

namespace murvane {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// https anywhere; plain http only where nothing leaves the machine.
bool isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

// Trailing zeros carry no meaning: 1.2 and 1.2.0 are the same release.
QVersionNumber parseVersion(const QString &text)
{
    return QVersionNumber::fromString(text.trimmed()).normalized();
}

} // namespace

Updater::Updater(const QString &feedUrl, const QString &currentVersion, QNetworkAccessManager *network,
                 QObject *parent)
    : QObject(parent)
    , m_feedUrl(feedUrl.trimmed(), QUrl::StrictMode)
    , m_feedUsable(isAllowedUrl(m_feedUrl))
    , m_currentVersion(currentVersion)
    , m_network(network ? network : new QNetworkAccessManager(this))
{
}

Updater::~Updater()
{
    // Abort emits finished synchronously; nobody should hear about a check that died with us.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_feedUrl.isEmpty()) {
        Log::coordinator().notice(QStringLiteral("Updates cannot be checked: no update feed is configured"));
        return;
    }
    if (!m_feedUsable) {
        // Host only: a feed URL's path or query is nobody's business in a log.
        Log::coordinator().error(QStringLiteral("Updates cannot be checked: the update feed (host \"%1\") must use https; "
                                                "plain http is allowed only for loopback hosts")
                                     .arg(m_feedUrl.host()));
        return;
    }
    emit canCheckForUpdatesChanged(true);
}

bool Updater::canCheckForUpdates() const
{
    return m_started && m_feedUsable && !m_checking;
}

void Updater::setChecking(bool checking)
{
    const bool before = canCheckForUpdates();
    m_checking = checking;
    if (canCheckForUpdates() != before)
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

void Updater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    Log::coordinator().notice(QStringLiteral("Checking for updates (current version %1)").arg(m_currentVersion));

    QNetworkRequest request(m_feedUrl);
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(int(m_timeout.count()));
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
    setChecking(true);
}

void Updater::finishCheck(QNetworkReply *reply)
{
    reply->deleteLater();
    m_reply.clear();

    // Qt reports 4xx/5xx as errors too: a status means the server answered, whatever error is set.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttribute.isValid()) {
        const int status = statusAttribute.toInt();
        if (status < 200 || status > 299)
            return fail(QStringLiteral("The update server answered with HTTP status %1.").arg(status));
    } else if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        return fail(QStringLiteral("The update server did not answer in time."));
    } else if (reply->error() != QNetworkReply::NoError) {
        return fail(QStringLiteral("Could not reach the update server: %1").arg(reply->errorString()));
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    const QJsonObject feed = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("The update feed is not valid JSON."));

    // Only plain dotted numbers: the text is shown to the user as it stands.
    const QString versionText = feed.value(QLatin1String("version")).toString().trimmed();
    qsizetype suffixStart = 0;
    const QVersionNumber version = QVersionNumber::fromString(versionText, &suffixStart);
    if (version.isNull() || suffixStart != versionText.size())
        return fail(QStringLiteral("The update feed has no valid version."));
    const QUrl url(feed.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!isAllowedUrl(url))
        return fail(QStringLiteral("The update feed has no valid https download address."));

    setChecking(false);
    if (QVersionNumber::compare(version.normalized(), parseVersion(m_currentVersion)) > 0) {
        Log::coordinator().notice(QStringLiteral("Update available: %1 (current version %2)").arg(versionText, m_currentVersion));
        emit updateAvailable(versionText, url);
    } else {
        Log::coordinator().notice(QStringLiteral("Up to date: %1 (newest in feed %2)").arg(m_currentVersion, versionText));
        emit upToDate(m_currentVersion);
    }
}

void Updater::fail(const QString &message)
{
    setChecking(false);
    Log::coordinator().error(QStringLiteral("Update check failed: %1").arg(message));
    emit checkFailed(message);
}

} // namespace murvane
