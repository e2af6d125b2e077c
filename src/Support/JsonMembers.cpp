#include "Support/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>

namespace murvane::JsonMembers {

namespace {

// A raw member that stands for what a damaged file lost: it never parses (a control character
// outside a string), and has no name.
const QByteArray lostMember = QByteArrayLiteral("\x01");

// The raw members of a top-level container opened by `open`, split at its own commas (brackets and
// strings inside members respected). Nothing when the bytes do not even open one. A container cut
// short (a file truncated by a crash or a full disk), or followed by other bytes, keeps the members
// before the damage, then one for what was lost: the last member when it may be cut (inside a
// string or a bracket, ending in a digit or a decimal point) or does not parse, else an added lostMember.
std::optional<QList<QByteArray>> rawMembers(const QByteArray &bytes, char open, bool *cut)
{
    QList<QByteArray> members;
    int depth = 0;
    bool inString = false;
    qsizetype memberStart = -1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            if (depth == 0)
                return std::nullopt;
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth == 1) {
                if (c != open)
                    return std::nullopt;
                memberStart = i + 1;
            }
        } else if (c == ']' || c == '}' || (c == ',' && depth == 1)) {
            if (depth == 0)
                return std::nullopt;
            if (depth == 1) {
                members.append(bytes.mid(memberStart, i - memberStart).trimmed());
                memberStart = i + 1;
            }
            if (c != ',' && --depth == 0) {
                if (members.size() == 1 && members.first().isEmpty())
                    members.clear(); // "[]" splits as one empty member
                if (!bytes.mid(i + 1).trimmed().isEmpty()) {
                    members.append(lostMember);
                    if (cut)
                        *cut = true;
                }
                return members;
            }
        }
    }
    if (memberStart < 0)
        return std::nullopt;
    if (cut)
        *cut = true;
    const QByteArray rest = bytes.mid(memberStart).trimmed();
    // A number may go on past its last digit, or past a decimal point that Qt reads as the number's end.
    const bool mayBeCut = inString || depth > 1
        || (!rest.isEmpty() && (std::isdigit(static_cast<unsigned char>(rest.back())) || rest.back() == '.'));
    const char close = open == '[' ? ']' : '}';
    if (rest.isEmpty()) {
        members.append(lostMember);
    } else if (!mayBeCut && !QJsonDocument::fromJson(open + rest + close).isNull()) {
        members.append(rest); // whole: only what followed it is lost
        members.append(lostMember);
    } else {
        members.append(rest + lostMember); // never parses, and keeps its name for the log
    }
    return members;
}

// The name of a raw object member ("name": value) whose value may not parse; empty when the name
// itself does not read.
QString memberName(const QByteArray &member)
{
    if (!member.startsWith('"'))
        return {};
    qsizetype end = 1;
    while (end < member.size() && member[end] != '"')
        end += member[end] == '\\' ? 2 : 1;
    if (end >= member.size() || !member.mid(end + 1).trimmed().startsWith(':'))
        return {};
    const QJsonDocument name = QJsonDocument::fromJson('[' + member.left(end + 1) + ']');
    return name.isArray() ? name.array().first().toString() : QString();
}

} // namespace

QString describeCut()
{
    return QStringLiteral("is cut short or has bytes after its end; what came before was kept");
}

std::optional<QList<QJsonValue>> arrayValues(const QByteArray &bytes, bool *cut)
{
    if (cut)
        *cut = false;
    QList<QJsonValue> values;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (!document.isArray())
            return std::nullopt;
        const QJsonArray array = document.array();
        values.reserve(array.size());
        for (const QJsonValue &value : array)
            values.append(value);
        return values;
    }
    const auto members = rawMembers(bytes, '[', cut);
    if (!members)
        return std::nullopt;
    values.reserve(members->size());
    for (const QByteArray &member : *members) {
        const QJsonDocument one = QJsonDocument::fromJson('[' + member + ']');
        values.append(one.isArray() && one.array().size() == 1 ? one.array().first()
                                                               : QJsonValue(QJsonValue::Undefined));
    }
    return values;
}

std::optional<QList<std::pair<QString, QJsonValue>>> objectMembers(const QByteArray &bytes, bool *cut)
{
    if (cut)
        *cut = false;
    QList<std::pair<QString, QJsonValue>> result;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (!document.isObject())
            return std::nullopt;
        const QJsonObject object = document.object();
        result.reserve(object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            result.append({it.key(), it.value()});
        return result;
    }
    const auto members = rawMembers(bytes, '{', cut);
    if (!members)
        return std::nullopt;
    result.reserve(members->size());
    for (const QByteArray &member : *members) {
        const QJsonDocument one = QJsonDocument::fromJson('{' + member + '}');
        if (one.isObject() && one.object().size() == 1)
            result.append({one.object().constBegin().key(), one.object().constBegin().value()});
        else
            result.append({memberName(member), QJsonValue(QJsonValue::Undefined)});
    }
    return result;
}

} // namespace murvane::JsonMembers
