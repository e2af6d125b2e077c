/*
 * The setters notify only on a real change, and contains() tests a point against the capsule built
 * from the current width and height.
 */
#include "Theme/CapsuleHitShape.h"

#include <algorithm>

namespace murvane {

void CapsuleHitShape::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit shapeChanged();
}

void CapsuleHitShape::setHeight(qreal height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit shapeChanged();
}

bool CapsuleHitShape::contains(const QPointF &point) const
{
    // A zero or negative size, or a point outside the rectangle, always misses.
    if (m_width <= 0 || m_height <= 0 || point.x() < 0 || point.y() < 0 || point.x() > m_width
        || point.y() > m_height)
        return false;
    const qreal radius = std::min(m_width, m_height) / 2;
    // The nearest point on the capsule's spine; inside when within the radius of it.
    const qreal spineX = std::clamp(point.x(), radius, m_width - radius);
    const qreal spineY = std::clamp(point.y(), radius, m_height - radius);
    const qreal dx = point.x() - spineX;
    const qreal dy = point.y() - spineY;
    return dx * dx + dy * dy <= radius * radius;
}

} // namespace murvane
