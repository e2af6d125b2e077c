#include "SceneTable.h"

#include "OverlayScenes.h"

namespace murvane::screenshots {

QList<Scene> sceneTable()
{
    QList<Scene> scenes;
    scenes += overlayScenes();
    return scenes;
}

} // namespace murvane::screenshots
