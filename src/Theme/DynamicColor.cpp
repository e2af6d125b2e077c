/*
 * Reads each hex text through colorFromHex into a dark/light pair.
 */
#include "Theme/DynamicColor.h"

#include "Theme/HexColor.h"

namespace murvane {

DynamicColor dyn(QStringView darkHex, QStringView lightHex)
{
    return {colorFromHex(darkHex), colorFromHex(lightHex)};
}

} // namespace murvane
