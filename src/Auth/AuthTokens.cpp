#include "Auth/AuthTokens.h"

#include "Support/JsonMemberReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace murvane {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970: the stored item's reference date.
constexpr qint64 referenceDateOffset = 978'307'200;

} // namespace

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
    if (!reader.ok() || !expiresAt || !std::isfinite(*expiresAt))
        return std::nullopt;
    tokens.expiresAt = QDateTime::fromMSecsSinceEpoch(
        std::llround((*expiresAt + double(referenceDateOffset)) * 1000.0), Qt::UTC);
    return tokens;
}

} // namespace murvane
