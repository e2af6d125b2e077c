#pragma once
// The fill, ink and chip colour of one status tone, as MRVTheme.hero(tone) hands them to QML. All follow the
// theme's appearance, so a binding on them redraws when the appearance changes.

#include "Theme/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <qqmlregistration.h>

namespace murvane {

class MRVTheme;

class MRVHeroColors final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor fill READ fill NOTIFY colorsChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY colorsChanged)
    // The panel's chips: opaque, lighter than the fill under dark ink and darker under light ink,
    // so the ink reads on them (at least 4.5:1).
    Q_PROPERTY(QColor chip READ chip NOTIFY colorsChanged)

public:
    MRVHeroColors(HeroColorPairs pairs, const MRVTheme &theme);

    QColor fill() const;
    QColor ink() const;
    QColor chip() const;

signals:
    void colorsChanged();

private:
    bool isDark() const;

    const HeroColorPairs m_pairs;
    const MRVTheme *m_theme;
};

} // namespace murvane
