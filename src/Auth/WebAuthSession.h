#pragma once
// The browser step of a sign-in: opens a page in the default browser and waits for the
// callback URL of the app's own scheme. The callback reaches the running app from outside
// (the scheme handler) and is handed in through handleCallback(). The caller may cancel; a
// time-out ends the wait as cancelled. Callback URLs carry codes: they are never logged.

#include "Support/Result.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <variant>

namespace murvane {

// The user ended a browser sign-in without finishing it: a quiet end that no screen reports.
struct WebAuthCancelled {
    bool operator==(const WebAuthCancelled &) const = default;
};

// The browser could not be opened; the welcome screen shows its own connection message.
struct WebAuthBrowserFailure {
    bool operator==(const WebAuthBrowserFailure &) const = default;
};

using WebAuthError = std::variant<WebAuthCancelled, WebAuthBrowserFailure>;

// What the sign-in flows need of the browser step; tests use a fake.
class WebAuthRunning {
public:
    using Done = std::function<void(Result<QUrl, WebAuthError>)>;

    virtual ~WebAuthRunning() = default;
    // Opens `url` and waits for a URL of `callbackScheme` (given without "://"). `done` runs once,
    // on the main thread, never before run() returns.
    virtual void run(const QUrl &url, const QString &callbackScheme, Done done) = 0;
    // Ends the waiting run, if any, with WebAuthCancelled.
    virtual void cancel() = 0;
};

class WebAuthSession final : public QObject, public WebAuthRunning {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebAuthSession)
    Q_PROPERTY(bool isWaiting READ isWaiting NOTIFY waitingChanged)

public:
    // Opens a URL in the user's default browser; false when that failed.
    using OpenUrl = std::function<bool(const QUrl &)>;

    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::minutes(10)};

    explicit WebAuthSession(OpenUrl openUrl, std::chrono::milliseconds timeout = defaultTimeout,
                            QObject *parent = nullptr);
    ~WebAuthSession() override; // a waiting run is dropped unanswered

    // A run already waiting ends as cancelled first: only one page can be waited for.
    void run(const QUrl &url, const QString &callbackScheme, Done done) override;
    void cancel() override;

    // A callback URL from outside. Taken only while a run waits and only with its scheme
    // (compared without regard to case); returns whether it was taken.
    bool handleCallback(const QUrl &url);
    bool isWaiting() const { return static_cast<bool>(m_done); }

signals:
    void waitingChanged(bool waiting);

private:
    void finish(Result<QUrl, WebAuthError> result);

    const OpenUrl m_openUrl;
    QTimer m_timeout;
    QString m_callbackScheme;
    Done m_done;
};

} // namespace murvane
