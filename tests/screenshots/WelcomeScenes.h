#pragma once
// The welcome screen in its states (empty, filled, waiting for the browser, with an error notice,
// in a build without a sign-in service) and the account page of a session without an address.

#include "SceneTable.h"

namespace murvane::screenshots {

QList<Scene> welcomeScenes();

} // namespace murvane::screenshots
