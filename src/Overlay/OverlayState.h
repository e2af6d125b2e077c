#pragma once
// What the floating overlay shows: the dictation state without an error's message.

#include "Support/RawEnum.h"

#include <QObject>
#include <qqmlregistration.h>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::OverlayState.
// In QML its values are scoped: OverlayState.OverlayState.recording.
namespace OverlayStateEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(OverlayState)

enum class OverlayState { idle, recording, processing, success, noSpeech, error };
Q_ENUM_NS(OverlayState)

} // namespace OverlayStateEnum

using OverlayStateEnum::OverlayState;

} // namespace murvane
