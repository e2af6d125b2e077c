#pragma once
// A fully opaque colour from a hexadecimal RGB text, red first ("1A1A1F").

#include <QColor>
#include <QStringView>

namespace murvane {

// Reads an unsigned hexadecimal number from the start of the text: leading white space and an
// optional "0x" are skipped, reading stops at the first other character, and a number too large
// for 32 bits reads as all ones. Red is bits 16-23, green 8-15, blue 0-7. A text that does not
// begin with a hexadecimal digit gives black.
QColor colorFromHex(QStringView hex);

} // namespace murvane
