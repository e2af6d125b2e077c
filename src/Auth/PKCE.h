#pragma once
// Proof Key for Code Exchange (RFC 7636, method S256) for the browser sign-ins.

#include <QByteArray>
#include <QString>

namespace murvane::PKCE {

// 32 bytes from the system's secure random source, base64url without padding: 43 characters.
QString verifier();
// base64url (no padding) of the SHA-256 of the verifier's UTF-8 bytes: 43 characters.
QString challenge(const QString &verifier);
// base64url without padding (the encoding of both values above).
QString base64Url(const QByteArray &bytes);

} // namespace murvane::PKCE
