import QtQuick
import QtQuick.Templates as T
import Murvane

// MRVToggle { checked; text (accessible name only, never drawn); onToggled }: a 34 × 20 capsule
// switch with a sliding white knob, the ready green when on, the line grey when off.
T.AbstractButton {
    id: switchControl

    checkable: true
    implicitWidth: 34
    implicitHeight: 20
    width: 34
    height: 20
    padding: 0
    focusPolicy: Qt.StrongFocus
    containmentMask: CapsuleHitShape {
        width: switchControl.width
        height: switchControl.height
    }
    Accessible.role: Accessible.CheckBox
    // A settings row lends its title when the switch has no text of its own.
    property string accessibleTitle
    Accessible.name: text.length > 0 ? text : accessibleTitle
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.description: checked ? qsTr("On") : qsTr("Off")
    Accessible.onPressAction: {
        toggle()
        toggled()
    }
    Accessible.onToggleAction: {
        toggle()
        toggled()
    }

    readonly property color onColor: MRVTheme.hero(HeroTone.HeroTone.ready).fill

    // Space toggles already (the button's own keys); Return does too.
    Keys.onReturnPressed: {
        toggle()
        toggled()
    }

    contentItem: Item {}
    background: Rectangle {
        objectName: "toggleTrack"
        radius: height / 2
        color: switchControl.checked ? switchControl.onColor : MRVTheme.line
        Behavior on color {
            enabled: !MRVTheme.reduceMotion
            ColorAnimation { duration: 150; easing.type: Easing.OutQuad }
        }

        Rectangle {
            objectName: "toggleKnob"
            width: 16
            height: 16
            radius: 8
            y: 2
            x: switchControl.checked ? parent.width - width - 2 : 2
            color: MRVTheme.knob
            // Its shadow, a pixel below it.
            SoftShape {
                z: -1
                y: 1
                width: parent.width
                height: parent.height
                radius: parent.radius
                softness: 1
                color: Qt.rgba(0, 0, 0, 0.25)
            }
            Behavior on x {
                enabled: !MRVTheme.reduceMotion
                NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: MRVTheme.muted
        visible: switchControl.visualFocus
    }
}
