#include "SceneTable.h"

#include "ControlsScenes.h"
#include "MainWindowScenes.h"
#include "OverlayScenes.h"

namespace murvane::screenshots {

QList<Scene> sceneTable()
{
    QList<Scene> scenes;
    scenes += overlayScenes();
    scenes += mainWindowScenes();
    scenes += controlsScenes();
    return scenes;
}

} // namespace murvane::screenshots
