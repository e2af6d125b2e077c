#pragma once
// Reads the members of one JSON object the way the speech-to-text wire models decode: a required
// member must be present and of the right JSON type, an optional one may also be absent or null,
// and a member of the wrong type makes the whole object undecodable. Unknown members are ignored.

#include "Support/Result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace murvane {

class JsonMemberReader final {
public:
    explicit JsonMemberReader(QJsonObject object);

    // The body as one JSON object, or why it is not one.
    [[nodiscard]] static Result<QJsonObject, QString> parseObject(const QByteArray &json);

    // Each read that finds a problem records it (the first one is kept) and returns an empty value.
    QString requiredString(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    std::optional<double> optionalDouble(const QString &key);
    std::optional<bool> optionalBool(const QString &key);
    std::optional<QJsonObject> optionalObject(const QString &key);
    std::optional<QJsonArray> optionalArray(const QString &key);
    // A list whose elements must all be objects; `decodeOne` reads each one with a reader of its
    // own (a JsonMemberReader &) and returns a T; its first problem fails this read too.
    template <typename T, typename DecodeOne>
    std::optional<QList<T>> optionalList(const QString &key, DecodeOne decodeOne);

    // For problems found in nested values.
    void fail(const QString &why);

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

private:
    // The member, or nothing when absent or null; a member of another type fails the read.
    std::optional<QJsonValue> member(const QString &key, QJsonValue::Type type, const char *typeName);

    const QJsonObject m_object;
    QString m_error;
};

template <typename T, typename DecodeOne>
std::optional<QList<T>> JsonMemberReader::optionalList(const QString &key, DecodeOne decodeOne)
{
    const std::optional<QJsonArray> array = optionalArray(key);
    if (!array)
        return std::nullopt;
    QList<T> list;
    for (const QJsonValue &value : *array) {
        if (!value.isObject()) {
            fail(QStringLiteral("an element of \"%1\" is not an object").arg(key));
            return std::nullopt;
        }
        JsonMemberReader reader(value.toObject());
        list.append(decodeOne(reader));
        if (!reader.ok()) {
            fail(reader.error());
            return std::nullopt;
        }
    }
    return list;
}

} // namespace murvane
