/*
 * Parses a hexadecimal number from the start of a text into an opaque RGB colour; hexDigit maps
 * one character to 0–15, or to -1 when it is not a hex digit.
 */
#include "Theme/HexColor.h"

#include <cstdint>
#include <limits>

namespace murvane {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QColor colorFromHex(QStringView hex)
{
    qsizetype i = 0;
    while (i < hex.size() && hex[i].isSpace())
        ++i;
    // "0x" is skipped only when a digit follows it, so "0x" alone reads the "0" and gives black.
    if (i + 2 < hex.size() && hex[i] == u'0' && (hex[i + 1] == u'x' || hex[i + 1] == u'X') && hexDigit(hex[i + 2]) >= 0)
        i += 2;
    std::uint32_t value = 0;
    bool overflow = false;
    for (; i < hex.size(); ++i) {
        const int digit = hexDigit(hex[i]);
        if (digit < 0)
            break;
        // Checked before the shift, which would drop the top digit; once set, overflow makes the
        // value all ones, which is white.
        if (value > (std::numeric_limits<std::uint32_t>::max() >> 4))
            overflow = true;
        value = (value << 4) | std::uint32_t(digit);
    }
    if (overflow)
        value = std::numeric_limits<std::uint32_t>::max();
    // Bits above 23 are dropped: "FF1A1A1F" gives red 0x1A, green 0x1A and blue 0x1F.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace murvane
