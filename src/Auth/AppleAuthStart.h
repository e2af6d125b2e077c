#pragma once
// The Apple sign-in goes through the product web site: its start page receives the query of the
// sign-in service's authorize URL and ends by sending the browser to "murvane://auth-callback".

#include <QUrl>

namespace murvane::AppleAuthStart {

// The web site's "/auth/apple/" page (with the final slash) of this build.
QUrl startURL();
// `start` followed by "?" and exactly the authorize URL's encoded query; `start` itself when the
// authorize URL has no query.
QUrl url(const QUrl &authorizeURL, const QUrl &start = startURL());

} // namespace murvane::AppleAuthStart
