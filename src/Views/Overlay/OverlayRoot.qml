import QtQuick
import Murvane

// The overlay panel's content: the view over the model, at the bottom centre of the panel.
// "opaque": the desktop does not composite, so nothing may rely on transparency (the panel sets it).
Item {
    id: root

    required property OverlayModel model
    property bool opaque: false

    anchors.fill: parent

    OverlayView {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        overlayState: root.model.state
        level: root.model.level
        caption: root.model.caption
        opaque: root.opaque
    }
}
