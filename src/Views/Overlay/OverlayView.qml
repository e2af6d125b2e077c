import QtQuick
import Murvane

// The caption bubble (only while there is a caption) over the wave.
// "overlayState": Item already has a "state" of its own.
Column {
    id: view

    property int overlayState: OverlayState.OverlayState.idle
    property real level: 0
    property string caption: ""

    spacing: 6

    Loader {
        id: bubble
        objectName: "captionBubble"
        anchors.horizontalCenter: parent.horizontalCenter
        active: view.caption.length > 0
        visible: active
        sourceComponent: CaptionBubble {
            text: view.caption
            // An error's caption is a message to read whole, not live text.
            wraps: view.overlayState === OverlayState.OverlayState.error
        }
    }

    WaveOverlayView {
        anchors.horizontalCenter: parent.horizontalCenter
        overlayState: view.overlayState
        level: view.level
    }
}
