/*
 * Picks a screen index by largest overlap with the focused window, then the pointer's screen, then
 * the first.
 */
#include "Overlay/OverlayScreenChoice.h"

namespace murvane::OverlayScreenChoice {

qsizetype screenFor(const std::optional<QRect> &focusedWindow, const QList<QRect> &screens, QPoint pointer)
{
    if (screens.isEmpty())
        return -1;
    if (focusedWindow && focusedWindow->isValid()) {
        qsizetype best = -1;
        qint64 bestArea = 0;
        for (qsizetype i = 0; i < screens.size(); ++i) {
            const QRect shared = screens.at(i).intersected(*focusedWindow);
            const qint64 area = shared.isValid() ? qint64(shared.width()) * shared.height() : 0;
            // Strictly greater, so on a tie the earlier screen wins, e.g. a window split evenly
            // over screens 0 and 1 gets 0.
            if (area > bestArea) {
                best = i;
                bestArea = area;
            }
        }
        // A focused window off every screen leaves -1 and falls through to the pointer.
        if (best >= 0)
            return best;
    }
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens.at(i).contains(pointer))
            return i;
    }
    return 0;
}

} // namespace murvane::OverlayScreenChoice
