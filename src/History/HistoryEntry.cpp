/*
 * Converts a history entry to and from its JSON object. fromJson accepts an entry only when id,
 * text and createdAt are strings, the id passes the strict UUID check, the date parses, and each
 * optional member is absent, null or of its own type.
 */
#include "History/HistoryEntry.h"

#include "History/InternetDateTime.h"

#include <cmath>

namespace murvane {

namespace {

// The 36-character hyphenated form only (either case); QUuid alone would also take braces.
std::optional<QUuid> parseUuid(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // In the 8-4-4-4-12 form positions 8, 13, 18 and 23 must hold hyphens, and every other
        // position a hex digit.
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenSlot ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace

QJsonObject HistoryEntry::toJson() const
{
    QJsonObject object;
    // Written upper-case and without braces; parseUuid takes either case, so the written id reads
    // back.
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("createdAt"), InternetDateTime::format(createdAt));
    // A NaN or infinite duration is dropped, so it reads back as absent.
    if (durationSeconds && std::isfinite(*durationSeconds))
        object.insert(QStringLiteral("durationSeconds"), *durationSeconds);
    if (rawText)
        object.insert(QStringLiteral("rawText"), *rawText);
    return object;
}

std::optional<HistoryEntry> HistoryEntry::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    if (!id.isString() || !text.isString() || !createdAt.isString())
        return std::nullopt;

    HistoryEntry entry;
    const auto uuid = parseUuid(id.toString());
    const auto date = InternetDateTime::parse(createdAt.toString());
    // A bad id or date rejects the whole entry.
    if (!uuid || !date)
        return std::nullopt;
    entry.id = *uuid;
    entry.text = text.toString();
    entry.createdAt = *date;

    // An optional member may be absent or null; any other type fails the whole entry.
    const QJsonValue duration = object.value(QStringLiteral("durationSeconds"));
    // QJsonValue treats every JSON number as a double, so integral values are accepted too.
    if (duration.isDouble())
        entry.durationSeconds = duration.toDouble();
    else if (!duration.isUndefined() && !duration.isNull())
        return std::nullopt;
    const QJsonValue rawText = object.value(QStringLiteral("rawText"));
    if (rawText.isString())
        entry.rawText = rawText.toString();
    else if (!rawText.isUndefined() && !rawText.isNull())
        return std::nullopt;
    return entry;
}

} // namespace murvane
