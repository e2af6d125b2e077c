#include "Network/ReplyText.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace murvane::ReplyText {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

QString leadingCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

} // namespace

QString excerpt(const QByteArray &body, qsizetype characters)
{
    const std::optional<QString> text = strictUtf8(body);
    if (!text)
        return QStringLiteral("<non-utf8 or empty>");
    return leadingCharacters(*text, characters);
}

} // namespace murvane::ReplyText
