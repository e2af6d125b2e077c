/*
 * Converts a TriggerKey to and from a one-member JSON object whose key is the case name and whose
 * value is an object, empty except for a function key's "keyCode". The caseNames table drives all
 * three methods: description() indexes it by kind, toJson() scans it for the current kind, and
 * fromJson() scans it to count recognised members. Decoding fails with a message unless the text
 * parses as an object with exactly one recognised member holding an object and, for a function
 * key, an integer keyCode.
 */
#include "Settings/TriggerKey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <QVariant>

#include <array>
#include <optional>

namespace murvane {

namespace {

// Rows follow Kind's declaration order, because description() and fromJson() index this table with
// size_t(kind); a new Kind needs a row in the same position and a larger array size.
constexpr std::array<std::pair<TriggerKey::Kind, const char *>, 4> caseNames{{
    {TriggerKey::Kind::rightOption, "rightOption"},
    {TriggerKey::Kind::leftOption, "leftOption"},
    {TriggerKey::Kind::fnGlobe, "fnGlobe"},
    {TriggerKey::Kind::functionKey, "functionKey"},
}};

// Qt keeps integer literals that fit 64 bits as integers; anything else is not a key code.
std::optional<std::int64_t> integerMember(const QJsonObject &object, const char *name)
{
    const QVariant value = object.value(QLatin1String(name)).toVariant();
    // A number written with a fraction or exponent comes back as a double and is refused, as are
    // strings and a missing member, whose QVariant is invalid.
    if (value.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return std::int64_t(value.toLongLong());
}

} // namespace

QString TriggerKey::description() const
{
    const QString name = QLatin1String(caseNames[std::size_t(m_kind)].second);
    if (m_kind != Kind::functionKey)
        return name;
    // For example, functionKey with keyCode 96 gives "functionKey(keyCode: 96)".
    return name + QStringLiteral("(keyCode: %1)").arg(m_keyCode);
}

QByteArray TriggerKey::toJson() const
{
    QJsonObject payload;
    // Other kinds keep an empty payload, so they serialise as {"leftOption":{}}.
    if (m_kind == Kind::functionKey)
        payload.insert(QStringLiteral("keyCode"), qint64(m_keyCode));
    QJsonObject root;
    for (const auto &[kind, name] : caseNames) {
        if (kind == m_kind)
            root.insert(QLatin1String(name), payload);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

Result<TriggerKey, QString> TriggerKey::fromJson(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A parse error and valid JSON that is an array or a scalar get the same message.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Failure{QStringLiteral("The data isn't a JSON object.")};
    const QJsonObject root = document.object();

    std::optional<Kind> found;
    int recognised = 0;
    // Every row is checked rather than stopping at the first match, so
    // {"fnGlobe":{},"leftOption":{}} counts 2 and fails; members not in the table are ignored, so
    // {"leftOption":{},"x":1} still decodes.
    for (const auto &[kind, name] : caseNames) {
        if (root.contains(QLatin1String(name))) {
            ++recognised;
            found = kind;
        }
    }
    if (recognised != 1)
        return Failure{QStringLiteral("Invalid number of keys found, expected one.")};

    // found is set here because exactly one member was recognised.
    const QJsonValue payload = root.value(QLatin1String(caseNames[std::size_t(*found)].second));
    if (!payload.isObject())
        return Failure{QStringLiteral("Expected to decode a keyed container.")};
    // Any members inside another kind's payload are ignored; the stored code 0 plays no part in
    // operator==.
    if (*found != Kind::functionKey)
        return TriggerKey(*found, 0);

    const auto keyCode = integerMember(payload.toObject(), "keyCode");
    if (!keyCode)
        return Failure{QStringLiteral("Expected \"keyCode\" to hold a 64-bit integer.")};
    return TriggerKey::functionKey(*keyCode);
}

} // namespace murvane
