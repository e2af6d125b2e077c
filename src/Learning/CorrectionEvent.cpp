/*
 * Converts a correction event to and from its JSON object. fromJson rejects an object with a
 * missing, mistyped or malformed member instead of filling in a default.
 */
#include "Learning/CorrectionEvent.h"

#include "History/InternetDateTime.h"

namespace murvane {

QJsonObject CorrectionEvent::toJson() const
{
    QJsonObject object;
    // QUuid writes the id in lower case, and toUpper makes the stored form; fromJson still reads
    // it because it compares without case.
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("original"), original);
    object.insert(QStringLiteral("corrected"), corrected);
    // When there is no app name the key is left out, and fromJson reads that back as absent.
    if (appName)
        object.insert(QStringLiteral("appName"), *appName);
    object.insert(QStringLiteral("createdAt"), InternetDateTime::format(createdAt));
    object.insert(QStringLiteral("status"), rawValue(status));
    return object;
}

std::optional<CorrectionEvent> CorrectionEvent::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue original = object.value(QStringLiteral("original"));
    const QJsonValue corrected = object.value(QStringLiteral("corrected"));
    const QJsonValue appName = object.value(QStringLiteral("appName"));
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    const QJsonValue status = object.value(QStringLiteral("status"));
    // appName is optional and is checked further down.
    if (!id.isString() || !original.isString() || !corrected.isString() || !createdAt.isString()
        || !status.isString())
        return std::nullopt;

    // The 36-character form in either case; QUuid alone would also take braces.
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    // Both checks are needed. The length rejects the braced form (38 characters), and the round
    // trip rejects text that fromString does not turn back into the same id. Example: a hyphenated
    // id in lower or upper case passes, and a braced one fails.
    if (idText.size() != 36 || uuid.toString(QUuid::WithoutBraces).compare(idText, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const std::optional<QDateTime> date = InternetDateTime::parse(createdAt.toString());
    const std::optional<Status> parsedStatus = fromRawValue<Status>(status.toString());
    if (!date || !parsedStatus)
        return std::nullopt;

    CorrectionEvent event;
    event.id = uuid;
    event.original = original.toString();
    event.corrected = corrected.toString();
    // A string sets the name and a missing or null member leaves it absent, while any other type
    // rejects the whole event.
    if (appName.isString())
        event.appName = appName.toString();
    else if (!appName.isUndefined() && !appName.isNull())
        return std::nullopt;
    event.createdAt = *date;
    event.status = *parsedStatus;
    return event;
}

} // namespace murvane
