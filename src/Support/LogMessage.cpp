#include "Support/LogMessage.h"

#include "Support/UnicodeText.h"

#include <QByteArray>

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace murvane::LogMessage {

QString preview(const QString &text)
{
    return UnicodeText::graphemePrefix(text, previewLength);
}

QString format(double value, int decimals)
{
    // QCoreApplication adopts the user's LC_NUMERIC, which may use a decimal comma; switch this
    // thread to the C locale for the one call so the output is printf's in the "C" locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);
    const int precision = decimals < 0 ? 0 : decimals;
    const int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
    QByteArray text(length, '\0');
    std::snprintf(text.data(), size_t(length) + 1, "%.*f", precision, value);
    uselocale(previous);
    return QString::fromLatin1(text);
}

QString format(double value, FloatFormat style)
{
    return format(value, static_cast<int>(style));
}

} // namespace murvane::LogMessage
