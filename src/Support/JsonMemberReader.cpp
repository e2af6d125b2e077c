/*
 * Decodes a JSON object one member at a time and keeps only the first problem it finds.
 * parseObject turns a reply body into the object a reader wraps. Each typed read goes through
 * member() for optional members, or checks the value itself in requiredString, and records any
 * problem through fail(). A caller can therefore read every member it needs and then check ok()
 * once.
 */
#include "Support/JsonMemberReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace murvane {

JsonMemberReader::JsonMemberReader(QJsonObject object)
    : m_object(std::move(object))
{
}

// A parse error and a top-level array or scalar are both failures, each given a short reason for
// the log.
Result<QJsonObject, QString> JsonMemberReader::parseObject(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failure{QStringLiteral("not JSON (%1)").arg(parseError.errorString())};
    if (!document.isObject())
        return Failure{QStringLiteral("not a JSON object")};
    return document.object();
}

void JsonMemberReader::fail(const QString &why)
{
    // Later problems leave the recorded one in place, so error() names the earliest bad member.
    if (m_error.isEmpty())
        m_error = why;
}

std::optional<QJsonValue> JsonMemberReader::member(const QString &key, QJsonValue::Type type, const char *typeName)
{
    const QJsonValue value = m_object.value(key);
    // Absent and null both give nothing and record no problem, so an optional member may be left
    // out or written as null.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // For example, a number member sent as the string "0.9" records: member "key" is not a number.
    if (value.type() != type) {
        fail(QStringLiteral("member \"%1\" is not %2").arg(key, QLatin1String(typeName)));
        return std::nullopt;
    }
    return value;
}

QString JsonMemberReader::requiredString(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    // Unlike member(), null counts as missing here. The empty string returned on failure can't be
    // told from a stored "" without checking ok().
    if (!value.isString()) {
        fail(value.isUndefined() || value.isNull() ? QStringLiteral("member \"%1\" is missing").arg(key)
                                                   : QStringLiteral("member \"%1\" is not a string").arg(key));
        return {};
    }
    return value.toString();
}

std::optional<QString> JsonMemberReader::optionalString(const QString &key)
{
    const auto value = member(key, QJsonValue::String, "a string");
    return value ? std::optional<QString>(value->toString()) : std::nullopt;
}

std::optional<double> JsonMemberReader::optionalDouble(const QString &key)
{
    const auto value = member(key, QJsonValue::Double, "a number");
    return value ? std::optional<double>(value->toDouble()) : std::nullopt;
}

std::optional<bool> JsonMemberReader::optionalBool(const QString &key)
{
    const auto value = member(key, QJsonValue::Bool, "a Boolean");
    return value ? std::optional<bool>(value->toBool()) : std::nullopt;
}

std::optional<QJsonObject> JsonMemberReader::optionalObject(const QString &key)
{
    const auto value = member(key, QJsonValue::Object, "an object");
    return value ? std::optional<QJsonObject>(value->toObject()) : std::nullopt;
}

std::optional<QJsonArray> JsonMemberReader::optionalArray(const QString &key)
{
    const auto value = member(key, QJsonValue::Array, "a list");
    return value ? std::optional<QJsonArray>(value->toArray()) : std::nullopt;
}

} // namespace murvane
