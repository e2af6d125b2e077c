/*
 * Decodes the feed's JSON body into a version and a download address, failing with a message for
 * the user at the first check that fails. checkAddress is also the test the updater applies to the
 * feed's own URL.
 */
#include "Update/UpdateFeed.h"

#include "Network/BaseUrlPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace murvane {

namespace {

// "1", "1.2.10": no sign, space, empty part or other digits than ASCII.
bool isPlainDottedNumber(const QString &text)
{
    // An empty text splits into one empty part and fails, as do "1..2" and "1.2.".
    const QStringList parts = text.split(QLatin1Char('.'));
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) {
        return !part.isEmpty()
            && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    });
}

} // namespace

Result<UpdateFeed, QString> UpdateFeed::decode(const QByteArray &body)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A body that parses to an array or a scalar is refused too.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Failure {QStringLiteral("The update feed is not valid JSON.")};
    const QJsonObject object = document.object();

    UpdateFeed feed;
    // A missing or non-string "version" gives an empty text, which never passes
    // isPlainDottedNumber, so feed.version stays null.
    feed.versionText = object.value(QLatin1String("version")).toString();
    qsizetype parsedLength = 0;
    if (isPlainDottedNumber(feed.versionText))
        feed.version = QVersionNumber::fromString(feed.versionText, &parsedLength);
    // For "1.2.3" the parse consumes all 5 characters, so the lengths match.
    if (feed.version.isNull() || parsedLength != feed.versionText.size()) // or a part too large for an int
        return Failure {QStringLiteral("The update feed has no valid version.")};
    feed.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!checkAddress(feed.url))
        return Failure {QStringLiteral("The update feed has no valid https download address.")};
    return feed;
}

Status<QString> UpdateFeed::checkAddress(const QUrl &url)
{
    Status<QString> allowed = BaseUrlPolicy::requireSecureOrLoopback(url);
    if (!allowed)
        return allowed;
    const QString scheme = url.scheme().toLower();
    // Whatever the policy above lets through, only these two schemes pass.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return Failure {QStringLiteral("unsupported scheme \"%1\" for host %2").arg(scheme, url.host())};
    return Success {};
}

} // namespace murvane
