/*
 * Gives a log-sized start of a reply body, or a fixed marker when strict UTF-8 reading fails.
 */
#include "Network/BodyExcerpt.h"

#include "Network/ReplyText.h"

namespace murvane {

QString bodyExcerpt(const QByteArray &body, qsizetype characters)
{
    const std::optional<QString> text = ReplyText::strictUtf8(body);
    if (!text)
        return QStringLiteral("<non-utf8 or empty>");
    return ReplyText::leadingCharacters(*text, characters);
}

} // namespace murvane
