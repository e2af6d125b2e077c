/*
 * Runs one feed request at a time, and each completed check ends in updateAvailable, upToDate or
 * checkFailed. The feed URL is checked once, at construction, but checks become possible only
 * after start(). The request completes on the network thread. Its callback reaches the updater
 * through the shared Inbox and a queued call, so finishCheck and every signal run on the updater's
 * thread.
 */
#include "Update/Updater.h"

#include "Support/Log.h"
#include "Update/UpdateFeed.h"

#include <QVersionNumber>

#include <mutex>

namespace murvane {

namespace {

// Trailing zeros carry no meaning: 1.2 and 1.2.0 are the same release.
QVersionNumber parseVersion(const QString &text)
{
    // fromString reads only the leading numbers, so text after them does not keep the current
    // version from parsing.
    return QVersionNumber::fromString(text.trimmed()).normalized();
}

} // namespace

// How a completion on the network thread reaches the updater: only while it exists, and never
// while it is being destroyed (the destructor clears `updater` under the same lock).
struct Updater::Inbox {
    std::mutex mutex;
    Updater *updater = nullptr;
};

Updater::Updater(const HttpClient &http, const QString &feedUrl, const QString &currentVersion, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_feedUrl(feedUrl.trimmed(), QUrl::StrictMode)
    , m_currentVersion(currentVersion)
    , m_inbox(std::make_shared<Inbox>())
{
    m_inbox->updater = this;
    if (!m_feedUrl.isEmpty()) {
        // A refused URL is only recorded here; start() logs the reason.
        const Status<QString> usable = UpdateFeed::checkAddress(m_feedUrl);
        if (!usable)
            m_feedProblem = usable.error();
    }
}

Updater::~Updater()
{
    {
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->updater = nullptr;
    }
    // The updater is cleared before cancelling, so a completion triggered by the cancel finds no
    // updater and posts nothing.
    m_cancel.cancel();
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
    if (!m_feedProblem.isEmpty()) {
        Log::coordinator().error(QStringLiteral("Updates cannot be checked: the update feed was refused (%1)")
                                     .arg(m_feedProblem));
        return;
    }
    // Before start(), canCheckForUpdates is false, so this is the first moment it can be true.
    emit canCheckForUpdatesChanged(true);
}

bool Updater::canCheckForUpdates() const
{
    return m_started && !m_feedUrl.isEmpty() && m_feedProblem.isEmpty() && !m_checking;
}

void Updater::setChecking(bool checking)
{
    // The signal is sent only when the combined value really changes, not on every change of
    // m_checking.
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
    // Set before the request goes out, so a second call while it runs stops at the guard above.
    setChecking(true);

    HttpRequest request;
    request.url = m_feedUrl;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = m_timeout;
    // The callback captures the shared inbox rather than this, so it stays valid on the network
    // thread after the updater is destroyed.
    m_http.send(request, m_cancel, [inbox = m_inbox](HttpResult result) {
        std::lock_guard lock(inbox->mutex);
        if (Updater *updater = inbox->updater) {
            // Posted while the updater exists: should it go before the event runs, Qt drops the event.
            QMetaObject::invokeMethod(
                updater, [updater, result = std::move(result)] { updater->finishCheck(result); },
                Qt::QueuedConnection);
        }
    });
}

void Updater::finishCheck(const HttpResult &result)
{
    // A timeout gets its own message; any other transport failure passes on the client's message.
    if (!result) {
        const HttpFailure &failure = result.error();
        if (failure.kind == HttpFailure::Kind::timedOut)
            return fail(QStringLiteral("The update server did not answer in time."));
        return fail(QStringLiteral("Could not reach the update server: %1").arg(failure.message));
    }
    const HttpResponse &response = result.value();
    if (!response.isSuccess())
        return fail(QStringLiteral("The update server answered with HTTP status %1.").arg(response.status));

    const auto feed = UpdateFeed::decode(response.body);
    if (!feed)
        return fail(feed.error());
    const QString &versionText = feed.value().versionText;
    const QUrl &url = feed.value().url;

    // Cleared before the signals below, so their handlers already see checks possible again.
    setChecking(false);
    // Only a strictly newer feed version counts. With current "1.2", a feed of "1.2.0" compares
    // equal and gives upToDate, as does any older version.
    if (QVersionNumber::compare(feed.value().version.normalized(), parseVersion(m_currentVersion)) > 0) {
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
