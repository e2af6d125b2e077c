#include "Theme/MRVHeroColors.h"

#include "Theme/MRVTheme.h"

namespace murvane {

MRVHeroColors::MRVHeroColors(HeroColorPairs pairs, const MRVTheme &theme)
    : m_pairs(std::move(pairs))
    , m_theme(&theme)
{
    connect(&theme, &MRVTheme::darkChanged, this, &MRVHeroColors::colorsChanged);
    // The theme lives as long as its engine; a pair that outlives it reads as light.
    connect(&theme, &QObject::destroyed, this, [this] { m_theme = nullptr; });
}

bool MRVHeroColors::isDark() const
{
    return m_theme && m_theme->dark();
}

QColor MRVHeroColors::fill() const { return m_pairs.fill.resolved(isDark()); }
QColor MRVHeroColors::ink() const { return m_pairs.ink.resolved(isDark()); }

QColor MRVHeroColors::chip() const
{
    const QColor under = fill();
    const bool lightInk = ink().lightnessF() > under.lightnessF();
    // White at 55 % over the fill, or black at 45 %.
    const float amount = lightInk ? 0.45f : 0.55f;
    const float towards = lightInk ? 0.0f : 1.0f;
    const auto mix = [&](float channel) { return channel + (towards - channel) * amount; };
    return QColor::fromRgbF(mix(under.redF()), mix(under.greenF()), mix(under.blueF()));
}

} // namespace murvane
