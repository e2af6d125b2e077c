#pragma once
// The Tab chain of a list's rows: a list view makes its delegates where they come into view and
// appends each to its content, so rows made while scrolling back up would follow the rows below
// them in the chain. This puts them back in the order of their index.

#include <QObject>
#include <qqmlregistration.h>

class QQuickItem;

namespace murvane {

class TabOrder final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE(<QQuickItem>)

public:
    using QObject::QObject;

    // Restacks the children of `content` that carry a whole-number "index" property in the order
    // of that index, leaving every other child (a header, a footer) where it is.
    Q_INVOKABLE static void byIndex(QQuickItem *content);
};

} // namespace murvane
