#include "Corrections/RuleFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace murvane::RuleFile {

Result<RuleMap, RuleFileError> decode(const QByteArray &data)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failure {RuleFileError::notJson};
    if (!document.isObject())
        return Failure {RuleFileError::notAnObject};

    RuleMap rules;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return Failure {RuleFileError::valueNotString};
        rules.insert(it.key(), it.value().toString());
    }
    return rules;
}

QString describe(RuleFileError error)
{
    switch (error) {
    case RuleFileError::notJson:
        return QStringLiteral("is not valid JSON");
    case RuleFileError::notAnObject:
        return QStringLiteral("does not hold an object");
    case RuleFileError::valueNotString:
        return QStringLiteral("has a rule whose text is not a string");
    }
    return QStringLiteral("does not decode");
}

QByteArray encode(const RuleMap &rules)
{
    // QJsonObject keeps its keys sorted, so the file lists the phrases in order.
    QJsonObject object;
    for (auto it = rules.constBegin(); it != rules.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace murvane::RuleFile
