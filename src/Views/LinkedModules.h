#pragma once
// The views' QML modules ("Murvane" and the "Murvane.App" it imports) are linked statically:
// an executable that loads the views includes this once, so their registrations are linked in.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Murvane_AppPlugin)
Q_IMPORT_QML_PLUGIN(MurvanePlugin)
