/*
 * Converts a session's tokens to and from the compact JSON kept in the keychain item. The expiry
 * is stored as seconds since 2001-01-01 UTC and is turned back into a UTC time through
 * saneUnixTime.
 */
#include "Auth/AuthTokens.h"

#include "Support/JsonMemberReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace murvane {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970: the stored item's reference date.
constexpr qint64 referenceDateOffset = 978'307'200;

// 9999-12-31 23:59:59 UTC.
constexpr double latestUnixSeconds = 253'402'300'799.0;

} // namespace

std::optional<QDateTime> saneUnixTime(double seconds)
{
    if (!(seconds >= 0.0 && seconds <= latestUnixSeconds)) // NaN too
        return std::nullopt;
    // Seconds become rounded milliseconds, so 1700000000.25 gives 1700000000250 ms; the range
    // check above keeps this product well inside 64 bits.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

QByteArray AuthTokens::toStoredJson() const
{
    QJsonObject object{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("expiresAt"), double(expiresAt.toMSecsSinceEpoch()) / 1000.0 - double(referenceDateOffset)},
        {QStringLiteral("userID"), userID},
    };
    if (email)
        object.insert(QStringLiteral("email"), *email);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AuthTokens> AuthTokens::fromStoredJson(const QByteArray &json)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(json);
    if (!object)
        return std::nullopt;
    JsonMemberReader reader(object.value());
    AuthTokens tokens;
    tokens.accessToken = reader.requiredString(QStringLiteral("accessToken"));
    tokens.refreshToken = reader.requiredString(QStringLiteral("refreshToken"));
    const std::optional<double> expiresAt = reader.optionalDouble(QStringLiteral("expiresAt"));
    tokens.userID = reader.requiredString(QStringLiteral("userID"));
    tokens.email = reader.optionalString(QStringLiteral("email"));
    // Every member is read before ok() is checked, so one missing or mistyped required member is
    // enough to fail; an absent or NaN expiry also gives nothing.
    if (!reader.ok() || !expiresAt || std::isnan(*expiresAt))
        return std::nullopt;
    // The offset is added back before the range check: a stored −978307201 becomes −1, fails, and
    // the expiry falls to 1970-01-01 00:00 UTC.
    tokens.expiresAt = saneUnixTime(*expiresAt + double(referenceDateOffset))
                           .value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    return tokens;
}

} // namespace murvane
