/*
 * Builds the JSON body of a clean request and reads its reply. cleanBody runs each optional
 * setting through the shared QORCloudModels wire rules and leaves out any member whose wire form
 * comes back empty. decodeClean needs only a string "text".
 */
#include "Providers/Cloud/QORCloudInstantWire.h"

#include "Support/JsonMemberReader.h"
#include "Providers/Cloud/QORCloudModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::QORCloudInstantWire {

QByteArray cleanBody(const QString &text, CleanupLevel level, const std::optional<QString> &language,
                     const QStringList &vocabulary, const QUuid &dictationID, AppToneCategory tone,
                     const QString &notes)
{
    QJsonObject body;
    body.insert(QStringLiteral("text"), text);
    body.insert(QStringLiteral("cleanup_level"), QORCloudModels::wireCleanupLevel(level));
    // The same form the segment upload sends as its dictation_id field.
    body.insert(QStringLiteral("dictation_id"), dictationIdString(dictationID));
    if (const auto wire = QORCloudModels::wireLanguage(language))
        body.insert(QStringLiteral("language"), *wire);
    // After filtering, no vocabulary survives only when every term is blank or over-long, and then
    // the member is left out instead of sent as an empty array.
    if (const QStringList terms = QORCloudModels::wireVocabulary(vocabulary); !terms.isEmpty())
        body.insert(QStringLiteral("vocabulary"), QJsonArray::fromStringList(terms));
    if (const auto wire = QORCloudModels::wireTone(tone))
        body.insert(QStringLiteral("tone"), *wire);
    if (const auto wire = QORCloudModels::wireNotes(notes))
        body.insert(QStringLiteral("notes"), *wire);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

Result<CleanReply, QORCloudError> decodeClean(const QByteArray &data)
{
    const QORCloudError decodeError = QORCloudError::of(QORCloudError::Kind::decode);
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(data);
    if (!object)
        return Failure{decodeError};
    JsonMemberReader reader(object.value());
    const std::optional<QString> text = reader.optionalString(QStringLiteral("text"));
    const std::optional<bool> cleaned = reader.optionalBool(QStringLiteral("cleaned"));
    if (!reader.ok() || !text)
        return Failure{decodeError};
    // A missing or null "cleaned" reads as false.
    return CleanReply{*text, cleaned.value_or(false)};
}

QString dictationIdString(const QUuid &dictationID)
{
    // QUuid writes lower-case hex, so toUpper gives, for example,
    // "123E4567-E89B-12D3-A456-426614174000".
    return dictationID.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace murvane::QORCloudInstantWire
