#pragma once
// The four status tones of the home page's panel, its statistic tiles and the wave; the theme
// gives each a fill and an ink.

#include <QObject>
#include <qqmlregistration.h>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::HeroTone.
// In QML its values are scoped: HeroTone.HeroTone.ready (plain HeroTone.ready reads as undefined).
namespace HeroToneEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(HeroTone)

enum class HeroTone { ready, listening, transcribing, paused };
Q_ENUM_NS(HeroTone)

inline constexpr HeroTone allHeroTones[] = {HeroTone::ready, HeroTone::listening, HeroTone::transcribing,
                                            HeroTone::paused};

} // namespace HeroToneEnum

using HeroToneEnum::HeroTone;

} // namespace murvane
