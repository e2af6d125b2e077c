/*
 * Runs one browser sign-in at a time. run() opens the page and starts the timer. Whichever comes
 * first of handleCallback(), cancel(), the time-out or a new run() calls finish(), which stops
 * everything before answering. m_done doubles as the waiting flag.
 */
#include "Auth/WebAuthSession.h"

#include "Support/Log.h"
#include "Support/MainThread.h"

namespace murvane {

WebAuthSession::WebAuthSession(OpenUrl openUrl, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_openUrl(std::move(openUrl))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Log::stt().notice(QStringLiteral("browser sign-in timed out"));
        finish(Failure{WebAuthError{WebAuthCancelled{}}});
    });
}

WebAuthSession::~WebAuthSession() = default;

void WebAuthSession::run(const QUrl &url, const QString &callbackScheme, Done done)
{
    if (isWaiting())
        finish(Failure{WebAuthError{WebAuthCancelled{}}});
    if (!m_openUrl || !m_openUrl(url)) {
        Log::stt().notice(QStringLiteral("browser sign-in: the browser could not be opened"));
        // Posted rather than called directly, so done never runs before run() returns, as
        // WebAuthRunning requires.
        postTo(this, [done = std::move(done)] { done(Failure{WebAuthError{WebAuthBrowserFailure{}}}); });
        return;
    }
    m_callbackScheme = callbackScheme;
    m_done = std::move(done);
    m_timeout.start();
    emit waitingChanged(true);
}

void WebAuthSession::cancel()
{
    if (isWaiting())
        finish(Failure{WebAuthError{WebAuthCancelled{}}});
}

bool WebAuthSession::handleCallback(const QUrl &url)
{
    if (!isWaiting() || url.scheme().compare(m_callbackScheme, Qt::CaseInsensitive) != 0)
        return false;
    finish(url);
    return true;
}

void WebAuthSession::finish(Result<QUrl, WebAuthError> result)
{
    m_timeout.stop();
    // Taken out before done runs, so a done that starts a new run() sees no waiting run and does
    // not cancel it.
    const Done done = std::exchange(m_done, {});
    m_callbackScheme.clear();
    emit waitingChanged(false);
    if (done)
        done(std::move(result));
}

} // namespace murvane
