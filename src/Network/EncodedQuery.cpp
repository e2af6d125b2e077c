/*
 * Replaces a URL's query with percent-encoded key=value pairs joined by &, or clears it when there
 * are none.
 */
#include "Network/EncodedQuery.h"

namespace murvane::EncodedQuery {

QUrl withItems(QUrl url, const Items &items)
{
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace murvane::EncodedQuery
