#pragma once
// The dictation keys the settings page offers, in the order it lists them. The custom choice
// (any function key) is offered apart.

#include "Settings/TriggerKeyOption.h"

#include <QList>

namespace murvane::CustomerTriggerKey {

const QList<TriggerKeyOption> &options();

} // namespace murvane::CustomerTriggerKey
