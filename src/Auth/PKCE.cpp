/*
 * Makes the PKCE verifier from eight 32-bit words of system randomness (32 bytes) and the S256
 * challenge from its SHA-256 digest. Both are base64url without padding, so each is 43 characters.
 */
#include "Auth/PKCE.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace murvane::PKCE {

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString verifier()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return base64Url(QByteArray(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words))));
}

QString challenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace murvane::PKCE
