#pragma once
// The update feed's answer: {"version": "1.2.3", "url": "https://…"}, decoded strictly, since
// both reach the user as they stand.

#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

namespace murvane {

struct UpdateFeed {
    QString versionText; // digits and dots only, as the feed wrote it
    QVersionNumber version;
    QUrl url;

    // A message for the user when the body is not such a feed.
    [[nodiscard]] static Result<UpdateFeed, QString> decode(const QByteArray &body);

    // https, or plain http to a loopback host; the reason names the scheme and host only.
    [[nodiscard]] static Status<QString> checkAddress(const QUrl &url);
};

} // namespace murvane
