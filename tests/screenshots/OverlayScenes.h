#pragma once
// The overlay panel in each of its states, over a backdrop of desktop content.

#include "SceneTable.h"

namespace murvane::screenshots {

QList<Scene> overlayScenes();

} // namespace murvane::screenshots
