#pragma once
// Which screen the overlay shows on: the one with the window that has the keyboard focus (the text
// goes there), not the one the pointer happens to rest on.

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace murvane::OverlayScreenChoice {

// The index in `screens` of the screen that holds most of `focusedWindow`; without a focused
// window on any screen, the one under `pointer`; else the first (-1 for no screens at all).
qsizetype screenFor(const std::optional<QRect> &focusedWindow, const QList<QRect> &screens, QPoint pointer);

} // namespace murvane::OverlayScreenChoice
