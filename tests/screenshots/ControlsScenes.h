#pragma once
// The shared controls side by side, in the theme's colours.

#include "SceneTable.h"

namespace murvane::screenshots {

QList<Scene> controlsScenes();

} // namespace murvane::screenshots
