/*
 * Each setter stores the value and emits only that field's signal, so a view bound to one property
 * redraws only when that property changes.
 */
#include "Overlay/OverlayModel.h"

namespace murvane {

OverlayModel::OverlayModel(QObject *parent)
    : QObject(parent)
{
}

void OverlayModel::setState(OverlayState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void OverlayModel::setLevel(double level)
{
    // Exact comparison: the repeated resets to 0.0 on hide emit nothing.
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
}

void OverlayModel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged();
}

} // namespace murvane
