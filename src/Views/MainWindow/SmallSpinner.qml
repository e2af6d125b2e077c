import QtQuick
import Murvane

// SmallSpinner { running }: an indeterminate 16 px spinner in the muted colour, readable on both
// appearances. Stands still under Reduce Motion and while out of sight.
Item {
    id: spinner

    property bool running: true

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Animation

    Item {
        id: dial
        anchors.fill: parent

        Repeater {
            model: 8
            Rectangle {
                required property int index
                x: dial.width / 2 - width / 2
                y: 0
                width: 2
                height: 5
                radius: 1
                color: MRVTheme.muted
                opacity: 0.25 + 0.75 * index / 7
                transform: Rotation {
                    origin.x: 1
                    origin.y: dial.height / 2
                    angle: index * 45
                }
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && spinner.visible && spinner.OnScreen.shown && !MRVTheme.reduceMotion
        }
    }
}
