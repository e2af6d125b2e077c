/*
 * Gathers every scene into one list: overlay, main window, welcome, then controls. The tool
 * renders them in that order.
 */
#include "SceneTable.h"

#include "ControlsScenes.h"
#include "MainWindowScenes.h"
#include "OverlayScenes.h"
#include "WelcomeScenes.h"

namespace murvane::screenshots {

QList<Scene> sceneTable()
{
    QList<Scene> scenes;
    scenes += overlayScenes();
    scenes += mainWindowScenes();
    scenes += welcomeScenes();
    scenes += controlsScenes();
    return scenes;
}

} // namespace murvane::screenshots
