#pragma once
// The main window on each of its screens and pages (progress indicator, welcome, permissions, each
// section, the account page), with a signed-in sample account, and the tray menu.

#include "SceneTable.h"

namespace murvane::screenshots {

QList<Scene> mainWindowScenes();

} // namespace murvane::screenshots
