#pragma once
// What a test that types into a real GTK editor needs, in a temporary home: the desktop session
// checked, desktop accessibility switched on (our own windows join the bus too), the editor shown
// and active. Torn down in reverse order.

#include "testlib/AccessibilityBusSession.h"
#include "testlib/GtkEditorProcess.h"
#include "testlib/TempHome.h"

#include <QString>

namespace murvane::test {

struct GtkEditorDesktop {
    // Why it could not be set up; empty when it is.
    QString start();

    TempHome home;
    AccessibilityBusSession accessibility;
    GtkEditorProcess editor;
};

} // namespace murvane::test
