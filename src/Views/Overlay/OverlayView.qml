import QtQuick
import Murvane

// The caption bubble (only while there is a caption) over the wave. An error's caption is read in
// full where it fits; a streaming caption keeps to one line and shows its end.
// "overlayState": Item already has a "state" of its own.
Column {
    id: view

    property int overlayState: OverlayState.OverlayState.idle
    property real level: 0
    property string caption: ""
    // No compositor: the wave gets a plate of its own and the bubble no translucency.
    property bool opaque: false
    // Drawn out of sight to have its shaders ready: the wave too, though it rests.
    property bool preparing: false

    spacing: 6

    // Made once and hidden while there is no caption: a bubble made and dropped with each take's
    // caption left its objects and drawing nodes behind, a few KiB every streaming take.
    CaptionBubble {
        objectName: "captionBubble"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: view.caption.length > 0
        text: view.caption
        opaque: view.opaque
        isError: view.overlayState === OverlayState.OverlayState.error
    }

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        implicitWidth: wave.implicitWidth
        implicitHeight: wave.implicitHeight

        SystemPalette {
            id: palette
            colorGroup: SystemPalette.Active
        }

        Rectangle {
            objectName: "overlayPlate"
            anchors.fill: parent
            visible: view.opaque
            radius: 18
            color: palette.window
            border.width: 1
            border.color: Qt.tint(palette.window, Qt.alpha(palette.windowText, 0.14))
        }

        WaveOverlayView {
            id: wave
            anchors.fill: parent
            overlayState: view.overlayState
            level: view.level
            preparing: view.preparing
        }
    }
}
