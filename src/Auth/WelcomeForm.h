#pragma once
// When the welcome screen's e-mail and password form may be sent, and the order of its
// identity-provider buttons. Loose shape checks only: the sign-in service decides the rest.

#include "Auth/OAuthProvider.h"

#include <QList>
#include <QString>

namespace murvane::WelcomeForm {

inline const QList<OAuthProvider> oauthProviders{OAuthProvider::google, OAuthProvider::apple};

// The e-mail, trimmed, holds an "@" and a "." anywhere, and the password has 8 or more
// user-perceived characters (white space counts; the password is not trimmed).
bool canSubmit(const QString &email, const QString &password);
// The e-mail shape alone.
bool canRequestReset(const QString &email);

} // namespace murvane::WelcomeForm
