#pragma once
// The theme's named colours and the status tones' fill and ink, each a dark/light pair. The named
// colours are built once, on first use, and shared for the life of the process.

#include "Theme/DynamicColor.h"
#include "Theme/HeroTone.h"

namespace murvane {

struct ThemePalette {
    DynamicColor canvas;
    DynamicColor card;
    DynamicColor line;
    DynamicColor ink;
    DynamicColor muted;
    DynamicColor ctaInk;
    DynamicColor pillBg;
    DynamicColor good;
    DynamicColor bad;
    DynamicColor sidebarCard;
    // The same in both appearances.
    QColor knob;
    QColor heroBloom;

    static const ThemePalette &shared();
};

struct HeroColorPairs {
    DynamicColor fill;
    DynamicColor ink;
};

// Built anew on every call; cheap enough for a view to call while it draws.
HeroColorPairs heroColorPairs(HeroTone tone);

} // namespace murvane
