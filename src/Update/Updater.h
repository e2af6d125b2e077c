#pragma once
// Looks for a newer version of the application in a small JSON feed and tells the user where to get
// it; it never downloads or installs anything. Lives on the main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace murvane {

class Updater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Updater)
    // True once started with a usable feed, and not while a check runs.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    // The feed must be https, or plain http on a loopback host; anything else (or an empty URL)
    // leaves updates uncheckable. Without a network manager the updater makes its own.
    Updater(const QString &feedUrl, const QString &currentVersion,
            QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~Updater() override;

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
    void setChecking(bool checking);
    void finishCheck(QNetworkReply *reply);
    void fail(const QString &message);

    QUrl m_feedUrl;
    bool m_feedUsable = false;
    QString m_currentVersion;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    bool m_started = false;
    bool m_checking = false;
    QPointer<QNetworkReply> m_reply;
};

} // namespace murvane
