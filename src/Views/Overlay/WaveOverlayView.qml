import QtQuick
import Murvane

// The animated wave: the "siriWave" shader over a 340 × 90 rectangle, fed by the timeline.
Item {
    id: wave

    property int overlayState: OverlayState.OverlayState.idle
    property real level: 0
    // Drawn out of sight to have its shader ready: shown though it still rests.
    property bool preparing: false

    implicitWidth: 340
    implicitHeight: 90

    WaveTimeline {
        id: timeline
        objectName: "waveTimeline"
        state: wave.overlayState
        level: wave.level
        shown: wave.visible && wave.Window.visibility !== Window.Hidden
    }

    ShaderEffect {
        id: effect
        objectName: "waveEffect"
        anchors.fill: parent
        visible: wave.preparing || timeline.amplitude > 0 || amplitude > 0.001

        property size rectSize: Qt.size(width, height)
        property real phase: timeline.phase
        // Size and tint settle into a new state with a spring; the voice drives energy directly.
        property real amplitude: timeline.amplitude
        property real energy: timeline.energy
        property real tintR: timeline.tintR
        property real tintG: timeline.tintG
        property real tintB: timeline.tintB
        property real tintStrength: timeline.tintStrength

        Behavior on amplitude {
            SpringAnimation { spring: 5; damping: 0.35; epsilon: 0.005 }
        }
        Behavior on tintStrength {
            SpringAnimation { spring: 5; damping: 0.35; epsilon: 0.005 }
        }
        Behavior on tintR { SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.005 } }
        Behavior on tintG { SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.005 } }
        Behavior on tintB { SpringAnimation { spring: 5; damping: 0.5; epsilon: 0.005 } }

        fragmentShader: "qrc:/murvane/shaders/siriwave.frag.qsb"
    }
}
