#pragma once
// Whether the dictation key is watched, and where: what the status shows when no take runs. Set
// by the dictation coordinator each time it activates.

#include <QObject>
#include <qqmlregistration.h>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::KeyWatch.
// In QML its values are scoped: KeyWatch.KeyWatch.<value>.
namespace KeyWatchEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(KeyWatch)

enum class KeyWatch {
    everywhere,
    x11WindowsOnly,       // a Wayland session's XWayland: the key works while an X11 window has the focus
    needsInputMonitoring, // not watched: input monitoring is not granted
    failed,               // not watched: the key source did not start although it may
};
Q_ENUM_NS(KeyWatch)

} // namespace KeyWatchEnum

using KeyWatchEnum::KeyWatch;

inline bool isWatched(KeyWatch watch)
{
    return watch == KeyWatch::everywhere || watch == KeyWatch::x11WindowsOnly;
}

} // namespace murvane
