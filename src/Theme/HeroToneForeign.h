#pragma once
// Makes the status tone, which lives below the views, known to QML by name. Its values are scoped
// there: HeroTone.HeroTone.ready (plain HeroTone.ready reads as undefined).

#include "App/HeroTone.h"

#include <QObject>
#include <qqmlregistration.h>

namespace murvane::HeroToneForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(murvane::HeroToneEnum)
QML_NAMED_ELEMENT(HeroTone)
} // namespace murvane::HeroToneForeign
