#pragma once
// The fill and ink of one status tone, as MRVTheme.hero(tone) hands them to QML. Both follow the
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

public:
    MRVHeroColors(HeroColorPairs pairs, const MRVTheme &theme);

    QColor fill() const;
    QColor ink() const;

signals:
    void colorsChanged();

private:
    bool isDark() const;

    const HeroColorPairs m_pairs;
    const MRVTheme *m_theme;
};

} // namespace murvane
