/*
 * Decodes a rule file, a JSON object of phrase to text, into a RuleMap. It counts the entries it
 * drops and notes whether the object was cut short. It encodes a map back as indented JSON. The
 * describe functions give message tails that callers put after the file name.
 */
#include "Corrections/RuleFile.h"

#include "Support/JsonMembers.h"
#include "Support/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace murvane::RuleFile {

Result<Decoded, RuleFileError> decode(const QByteArray &data)
{
    bool cut = false;
    const auto members = JsonMembers::objectMembers(data, &cut);
    if (!members) {
        // The data is parsed again only to tell invalid JSON from JSON that is not an object.
        QJsonParseError parseError {};
        (void)QJsonDocument::fromJson(data, &parseError);
        return Failure {parseError.error == QJsonParseError::NoError ? RuleFileError::notAnObject
                                                                     : RuleFileError::notJson};
    }
    Decoded decoded;
    decoded.cutShort = cut;
    for (const auto &[phrase, text] : *members) {
        // A blank phrase would match between every two characters.
        if (!text.isString() || UnicodeText::trimmed(phrase).isEmpty()) {
            ++decoded.leftOut;
            continue;
        }
        // The phrase is stored untrimmed; trimming only decides whether it is blank.
        decoded.rules.insert(phrase, text.toString());
    }
    return decoded;
}

QString describeLeftOut(qsizetype leftOut)
{
    // One dropped entry gets singular wording.
    if (leftOut == 1)
        return QStringLiteral("has 1 rule that is not a phrase and its text; it was left out");
    return QStringLiteral("has %1 rules that are not a phrase and its text; they were left out").arg(leftOut);
}

QString describeCutShort()
{
    return QStringLiteral("is cut short or has bytes after its rules");
}

QString describe(RuleFileError error)
{
    switch (error) {
    case RuleFileError::notJson:
        return QStringLiteral("is not valid JSON");
    case RuleFileError::notAnObject:
        return QStringLiteral("does not hold an object");
    }
    // Reached only for a value outside both enumerators.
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
