/*
 * Builds the site's Apple start URL once per process and moves an authorize URL's encoded query
 * onto it, keeping the bare start URL when there is no query or the result is invalid.
 */
#include "Auth/AppleAuthStart.h"

#include "Support/BuildConfig.h"

namespace murvane::AppleAuthStart {

QUrl startURL()
{
    static const QUrl start = [] {
        QString site = QString::fromUtf8(BuildConfig::websiteURL);
        // Every trailing slash is chopped, so exactly one slash comes before "auth".
        while (site.endsWith(QLatin1Char('/')))
            site.chop(1);
        return QUrl(site + QStringLiteral("/auth/apple/"));
    }();
    return start;
}

QUrl url(const QUrl &authorizeURL, const QUrl &start)
{
    if (!authorizeURL.isValid() || !authorizeURL.hasQuery())
        return start;
    QUrl forwarded = start;
    forwarded.setQuery(authorizeURL.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return forwarded.isValid() ? forwarded : start;
}

} // namespace murvane::AppleAuthStart
