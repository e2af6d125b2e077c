/*
 * Asks the desktop's file manager over the session bus to show one file, and opens the file's
 * folder when the bus is not connected or the call comes back as an error. The call is sent
 * asynchronously. Its watcher is parented to m_context, and the reply handler runs on m_context,
 * so a reply that arrives after the revealer is destroyed is never handled.
 */
#include "Platform/Linux/FileManagerRevealer.h"

#include "Support/Log.h"
#include "Support/UserEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace murvane {

void FileManagerRevealer::reveal(const QString &filePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus there is no one to ask, so the folder is opened at once.
    if (!bus.isConnected()) {
        openFolder(filePath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id; the id is sent empty.
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // Asynchronous: the main thread never waits for a file manager to start.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context, [filePath](QDBusPendingCallWatcher *done) {
        // The watcher is still emitting finished, so it is deleted later rather than now.
        done->deleteLater();
        const QDBusPendingReply<> reply = *done;
        if (reply.isError()) {
            Log::coordinator().notice(QStringLiteral("no file manager selected the log file (%1): opening its folder")
                                          .arg(reply.error().name()));
            // filePath is captured by value because the caller's string may be gone by the time
            // the reply arrives.
            openFolder(filePath);
        }
    });
}

void FileManagerRevealer::openFolder(const QString &filePath)
{
    // The file's directory is opened, not the file: "logs/run.log" opens the absolute path of
    // "logs".
    UserEnvironment::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

} // namespace murvane
