#pragma once
// One theme colour as a pair: the value drawn while the effective appearance is dark and the one
// drawn otherwise. Which one applies is decided where the colour is drawn, never stored.

#include <QColor>
#include <QStringView>

namespace murvane {

struct DynamicColor {
    QColor dark;
    QColor light;

    QColor resolved(bool isDark) const { return isDark ? dark : light; }
    bool operator==(const DynamicColor &) const = default;
};

// The theme's one way to make a pair: dark hex text first, light second.
DynamicColor dyn(QStringView darkHex, QStringView lightHex);

} // namespace murvane
