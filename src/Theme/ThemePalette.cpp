/*
 * Builds the shared palette once and hands out each hero tone's fill and ink pairs.
 */
#include "Theme/ThemePalette.h"

namespace murvane {

namespace {

QColor whiteAt(double opacity)
{
    QColor color(Qt::white);
    // This sets alpha only: at 0.28 the colour is white at 28% opacity.
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

const ThemePalette &ThemePalette::shared()
{
    // A function-local static, built on the first shared() call; C++ guarantees a single
    // initialisation even if threads race.
    static const ThemePalette palette{
        .canvas = dyn(u"121216", u"F7F7F9"),
        .card = dyn(u"1B1B21", u"FFFFFF"),
        .line = dyn(u"2A2A32", u"E7E7EC"),
        .ink = dyn(u"F1F0F5", u"1A1A1F"),
        .muted = dyn(u"9A99A8", u"767583"),
        .ctaInk = dyn(u"121216", u"FFFFFF"),
        .pillBg = dyn(u"24242C", u"EEEEF2"),
        .good = dyn(u"3BD48F", u"12A66B"),
        .bad = dyn(u"F06B6B", u"C63A3A"),
        .sidebarCard = dyn(u"1F1F26", u"F7F7F9"),
        .knob = QColor(Qt::white),
        .heroBloom = whiteAt(0.28),
    };
    return palette;
}

HeroColorPairs heroColorPairs(HeroTone tone)
{
    switch (tone) {
    case HeroTone::ready:
        return {dyn(u"2FBF8E", u"7CE8C4"), dyn(u"06231A", u"0B2E22")};
    case HeroTone::listening:
        return {dyn(u"E0B24E", u"FFD36A"), dyn(u"241A00", u"3A2A00")};
    case HeroTone::transcribing:
        return {dyn(u"9D86E8", u"C9B7FF"), dyn(u"15103A", u"241A4D")};
    case HeroTone::paused:
        break;
    }
    // paused, and any value not named above, gets this neutral pair.
    return {dyn(u"33333B", u"DCDCE2"), dyn(u"C9C8D2", u"33323B")};
}

} // namespace murvane
