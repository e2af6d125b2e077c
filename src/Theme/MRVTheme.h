#pragma once
// The palette of the main window and its screens for QML: every named colour resolved for the
// effective appearance, which the window shell sets (`dark`), the status tones' colours, the
// desktop's Reduce Motion choice (also set by the shell) and the one rule for font sizes.

#include "Theme/HeroTone.h"

#include <QColor>
#include <QObject>
#include <qqmlregistration.h>

namespace murvane {

class MRVHeroColors;

class MRVTheme final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The effective appearance: true draws every dynamic colour's dark value.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // Animations apply their change at once while this is on.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY darkChanged)
    Q_PROPERTY(QColor card READ card NOTIFY darkChanged)
    Q_PROPERTY(QColor line READ line NOTIFY darkChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY darkChanged)
    Q_PROPERTY(QColor muted READ muted NOTIFY darkChanged)
    Q_PROPERTY(QColor ctaInk READ ctaInk NOTIFY darkChanged)
    Q_PROPERTY(QColor pillBg READ pillBg NOTIFY darkChanged)
    Q_PROPERTY(QColor good READ good NOTIFY darkChanged)
    Q_PROPERTY(QColor bad READ bad NOTIFY darkChanged)
    Q_PROPERTY(QColor sidebarCard READ sidebarCard NOTIFY darkChanged)
    Q_PROPERTY(QColor knob READ knob CONSTANT)
    Q_PROPERTY(QColor heroBloom READ heroBloom CONSTANT)
    // The widest a page's column grows: on a wider window it stays centred at this width, so
    // lines of text keep a readable measure and controls stay near their labels.
    Q_PROPERTY(qreal pageWidth READ pageWidth CONSTANT)

public:
    explicit MRVTheme(QObject *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);

    QColor canvas() const;
    QColor card() const;
    QColor line() const;
    QColor ink() const;
    QColor muted() const;
    QColor ctaInk() const;
    QColor pillBg() const;
    QColor good() const;
    QColor bad() const;
    QColor sidebarCard() const;
    QColor knob() const;
    QColor heroBloom() const;
    static constexpr qreal pageWidth() { return 860; }

    // A new pair of colours for the tone on every call (QML owns it); it follows `dark`.
    Q_INVOKABLE murvane::MRVHeroColors *hero(murvane::HeroTone tone) const;

    // Sizes are logical pixels, halves included (12.5, 11.5): the point size that gives exactly
    // `pixels` at the screen's logical resolution. Every view sets font.pointSize through this.
    Q_INVOKABLE qreal points(qreal pixels) const;

signals:
    void darkChanged();
    void reduceMotionChanged();

private:
    bool m_dark = false;
    bool m_reduceMotion = false;
};

} // namespace murvane
