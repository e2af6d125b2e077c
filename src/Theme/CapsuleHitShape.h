#pragma once
// A capsule (fully rounded ends) as an item's containmentMask: presses in the corners of the
// item's rectangle outside the rounded ends miss it, so the item takes only clicks on its shape.

#include <QObject>
#include <QPointF>
#include <qqmlregistration.h>

namespace murvane {

// Not final: QML creates its instances through a subclass of its own.
class CapsuleHitShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY shapeChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY shapeChanged)

public:
    using QObject::QObject;

    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal height() const { return m_height; }
    void setHeight(qreal height);

    // The capsule spans (0, 0)-(width, height); its ends are half circles of the shorter side.
    Q_INVOKABLE bool contains(const QPointF &point) const;

signals:
    void shapeChanged();

private:
    qreal m_width = 0;
    qreal m_height = 0;
};

} // namespace murvane
