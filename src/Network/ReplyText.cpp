/*
 * Reads provider reply bodies as strict UTF-8 and extracts a short, single-line, display-ready
 * reason from a JSON or plain-text error body; excerpts and reasons are cut by grapheme, never
 * inside one.
 */
#include "Network/ReplyText.h"

#include "Support/UnicodeText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace murvane::ReplyText {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless, so the whole buffer is decoded in one call and a sequence cut off at its end
    // counts as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString excerpt(const QByteArray &body, qsizetype characters)
{
    const std::optional<QString> text = strictUtf8(body);
    if (!text)
        return QStringLiteral("<non-utf8 or empty>");
    return UnicodeText::graphemePrefix(*text, characters);
}

QString reason(const QByteArray &body)
{
    QString found;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QJsonValue error = object.value(QLatin1String("error"));
        // Keys are tried in this order and the first non-blank string wins; "error" counts as a
        // string itself or, when an object, through its "message". E.g. {"message":"
        // ","detail":"bad key"} gives "bad key".
        for (const QJsonValue &value : {object.value(QLatin1String("err_msg")), object.value(QLatin1String("message")),
                                        error.isObject() ? error.toObject().value(QLatin1String("message")) : error,
                                        object.value(QLatin1String("detail"))}) {
            if (value.isString() && !value.toString().trimmed().isEmpty()) {
                found = value.toString();
                break;
            }
        }
    } else if (!document.isArray()) {
        // Reached for bodies that are not JSON: one starting with '<' (an HTML page) gives no
        // reason.
        const std::optional<QString> text = strictUtf8(body);
        if (text && !text->trimmed().startsWith(QLatin1Char('<')))
            found = *text;
    }
    // Shown on screen: a control or bidi character in it would reorder or hide the sentence.
    found = UnicodeText::withControlsShown(found.simplified());
    if (UnicodeText::graphemeCount(found) > reasonLength)
        found = UnicodeText::graphemePrefix(found, reasonLength - 1) + QStringLiteral("\u2026");
    return found;
}

} // namespace murvane::ReplyText
