#pragma once
// Query strings for provider URLs. Key terms come partly from text the user typed elsewhere, so
// every key and value is percent-encoded in full (only unreserved characters stay as they are):
// an "&", "=", "#" or "+" inside a term stays part of that term.

#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace murvane::EncodedQuery {

using Items = QList<std::pair<QString, QString>>;

// `url` with its query replaced by the items, in order (a key may repeat).
QUrl withItems(QUrl url, const Items &items);

} // namespace murvane::EncodedQuery
