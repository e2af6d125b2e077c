import QtQuick
import Murvane

// The overlay panel's content: the view over the model, at the bottom centre of the panel.
// "opaque": the desktop does not composite, so nothing may rely on transparency (the panel sets it).
Item {
    id: root

    required property OverlayModel model
    property bool opaque: false
    // Drawn out of sight before the first take (the panel sets it): everything the view can
    // show, whatever the model says, so that every shader is compiled by then. Still, too: a view
    // that moved would ask for a frame after the one being drawn, and the main thread would wait
    // for the render thread to finish compiling the first.
    property bool preparing: false

    anchors.fill: parent

    OverlayView {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        overlayState: root.preparing ? OverlayState.OverlayState.idle : root.model.state
        level: root.preparing ? 0 : root.model.level
        caption: root.preparing ? "Murvane" : root.model.caption
        opaque: root.opaque
        preparing: root.preparing
    }
}
