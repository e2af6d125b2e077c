/*
 * Normalises the office server's base URL, appends path components to it, and decodes its
 * transcription and clean-up replies through one shared `decodeText`. The two decoders differ only
 * in whether a present "language" must be a string.
 */
#include "Providers/OfficeServer/OfficeServerModels.h"

#include "Support/JsonMemberReader.h"
#include "Support/UnicodeText.h"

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
    // This ensures exactly one separator: an empty path gives "/clean", and "/api" gives
    // "/api/clean".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + component);
    return url;
}

namespace {

Failure<JsonDecodingError> notAString(const QString &key)
{
    return Failure{JsonDecodingError{QStringLiteral("\"%1\" is not a string").arg(key)}};
}

// The trimmed "text" of a reply object; with `withLanguage` its "language" must be a string too
// when present.
Result<QString, JsonDecodingError> decodeText(const QByteArray &body, bool withLanguage)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(body);
    if (!object)
        return Failure{JsonDecodingError{QStringLiteral("reply is ") + object.error()}};
    JsonMemberReader reader(object.value());
    // An absent or null "text" yields no value while the reader stays ok; a non-string value marks
    // the reader as failed.
    const std::optional<QString> text = reader.optionalString(QStringLiteral("text"));
    if (!reader.ok())
        return notAString(QStringLiteral("text"));
    if (withLanguage) {
        // The value is discarded, because only its type is checked.
        reader.optionalString(QStringLiteral("language"));
        if (!reader.ok())
            return notAString(QStringLiteral("language"));
    }
    // A reply without "text" decodes to the empty string, not to a failure.
    return UnicodeText::trimmed(text.value_or(QString()));
}

} // namespace

Result<QString, JsonDecodingError> decode(const QByteArray &body)
{
    // "language" is not used, but a reply that gets it wrong is not the server's format.
    return decodeText(body, true);
}

Result<QString, JsonDecodingError> decodeCleaned(const QByteArray &body)
{
    return decodeText(body, false);
}

} // namespace murvane::OfficeServerModels
