#pragma once
// What the floating overlay shows: the dictation state without an error's message.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::OverlayState.
namespace OverlayStateEnum {
Q_NAMESPACE

enum class OverlayState { idle, recording, processing, success, noSpeech, error };
Q_ENUM_NS(OverlayState)

} // namespace OverlayStateEnum

using OverlayStateEnum::OverlayState;

} // namespace murvane
