/*
 * Names each paste path as log lines show it.
 */
#include "Platform/PasteKeyPosting.h"

namespace murvane {

QString pastePathName(PastePath path)
{
    switch (path) {
    case PastePath::xTest:
        return QStringLiteral("XTest");
    case PastePath::uinput:
        return QStringLiteral("uinput keyboard");
    case PastePath::none:
        break;
    }
    // Reached by none and by any value outside the enum.
    return QStringLiteral("none");
}

} // namespace murvane
