#include "Providers/OfficeServer/OfficeServerModels.h"

#include "Support/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace murvane::OfficeServerModels {

std::optional<QUrl> base(const OfficeServerConfig &config)
{
    QString text = UnicodeText::trimmed(config.baseURL);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QUrl appendingPathComponent(const QUrl &base, const QString &component)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + component);
    return url;
}

Result<QString, JsonDecodingError> decode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failure{JsonDecodingError{QStringLiteral("reply is not JSON (%1)").arg(parseError.errorString())}};
    if (!document.isObject())
        return Failure{JsonDecodingError{QStringLiteral("reply is not a JSON object")}};
    const QJsonObject reply = document.object();
    // "language" is not used, but a reply that gets it wrong is not the server's format.
    for (const QString &key : {QStringLiteral("text"), QStringLiteral("language")}) {
        const QJsonValue value = reply.value(key);
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            return Failure{JsonDecodingError{QStringLiteral("\"%1\" is not a string").arg(key)}};
    }
    return UnicodeText::trimmed(reply.value(QStringLiteral("text")).toString());
}

} // namespace murvane::OfficeServerModels
