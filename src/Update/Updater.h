#pragma once
// Looks for a newer version of the application in a small JSON feed and tells the user where to get
// it; it never downloads or installs anything. Lives on the main thread; the request goes through
// the shared HTTP client.

#include "Network/CancellationToken.h"
#include "Network/HttpClient.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace murvane {

class Updater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)
    // True once started with a usable feed, and not while a check runs.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    // The feed must be https, or plain http on a loopback host; anything else (or an empty URL)
    // leaves updates uncheckable. `http` must outlive the updater.
    Updater(const HttpClient &http, const QString &feedUrl, const QString &currentVersion, QObject *parent = nullptr);
    ~Updater() override; // cancels a running check; its outcome is never reported

    // Called once at launch.
    void start();
    bool canCheckForUpdates() const;
    QString currentVersion() const { return m_currentVersion; }

    // Does nothing while checks are not possible (before start, no feed, a check running).
    void checkForUpdates();

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void updateAvailable(const QString &version, const QUrl &url);
    void upToDate(const QString &currentVersion);
    void checkFailed(const QString &message);

private:
    struct Inbox;

    void setChecking(bool checking);
    void finishCheck(const HttpResult &result);
    void fail(const QString &message);

    HttpClient m_http;
    const QUrl m_feedUrl;
    QString m_feedProblem; // why the feed cannot be used; empty when it can
    const QString m_currentVersion;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    bool m_started = false;
    bool m_checking = false;
    CancellationToken m_cancel;
    std::shared_ptr<Inbox> m_inbox;
};

} // namespace murvane
