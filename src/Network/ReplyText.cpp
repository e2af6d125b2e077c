#include "Network/ReplyText.h"

#include "Support/UnicodeText.h"

#include <QStringDecoder>

namespace murvane::ReplyText {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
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

} // namespace murvane::ReplyText
