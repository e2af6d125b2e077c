/*
 * Resolves each named colour from the shared ThemePalette for m_dark on every read, so no colour
 * is stored here. The setters emit only on a change, and darkChanged notifies every dynamic colour
 * property. hero() makes a new colour object on each call, and points() turns font pixels into
 * points.
 */
#include "Theme/MRVTheme.h"

#include "Theme/MRVHeroColors.h"
#include "Theme/ThemePalette.h"

#include <QGuiApplication>
#include <QScreen>

namespace murvane {

namespace {

const ThemePalette &palette()
{
    return ThemePalette::shared();
}

} // namespace

MRVTheme::MRVTheme(QObject *parent)
    : QObject(parent)
{
}

void MRVTheme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

void MRVTheme::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
}

QColor MRVTheme::canvas() const { return palette().canvas.resolved(m_dark); }
QColor MRVTheme::card() const { return palette().card.resolved(m_dark); }
QColor MRVTheme::line() const { return palette().line.resolved(m_dark); }
QColor MRVTheme::ink() const { return palette().ink.resolved(m_dark); }
QColor MRVTheme::muted() const { return palette().muted.resolved(m_dark); }
QColor MRVTheme::ctaInk() const { return palette().ctaInk.resolved(m_dark); }
QColor MRVTheme::pillBg() const { return palette().pillBg.resolved(m_dark); }
QColor MRVTheme::good() const { return palette().good.resolved(m_dark); }
QColor MRVTheme::bad() const { return palette().bad.resolved(m_dark); }
QColor MRVTheme::sidebarCard() const { return palette().sidebarCard.resolved(m_dark); }
// knob and heroBloom are single palette colours, the same in both appearances.
QColor MRVTheme::knob() const { return palette().knob; }
QColor MRVTheme::heroBloom() const { return palette().heroBloom; }

// The returned object connects to this theme's darkChanged, so its colours follow later appearance
// changes.
MRVHeroColors *MRVTheme::hero(HeroTone tone) const
{
    // No parent: the QML engine takes ownership of what an invokable returns.
    return new MRVHeroColors(heroColorPairs(tone), *this);
}

qreal MRVTheme::points(qreal pixels) const
{
    // With no primary screen, or a DPI that is not positive, 96 is used.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Example: 12.5 pixels at 96 dpi give 12.5 × 72 / 96 = 9.375 points; at 144 dpi they give
    // 6.25.
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

} // namespace murvane
