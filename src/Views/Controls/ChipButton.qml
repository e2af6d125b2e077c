import QtQuick
import QtQuick.Templates as T
import Murvane

// ChipButton { text (accessible name); contentItem (the caller's label, drawn as is);
// ringWhenFocused }: presses only inside the capsule over the label, shrinks to 0.97 while pressed
// (not under Reduce Motion).
T.AbstractButton {
    id: button

    // The ring shows with any focus, not only the keyboard's: for the control a card opens on, so
    // what Return will press shows from the start.
    property bool ringWhenFocused: false

    implicitWidth: contentItem ? contentItem.implicitWidth : 0
    implicitHeight: contentItem ? contentItem.implicitHeight : 0
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: false

    scale: pressed && !MRVTheme.reduceMotion ? 0.97 : 1.0
    Behavior on scale {
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    containmentMask: CapsuleHitShape {
        width: button.width
        height: button.height
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    // A screen reader's press: Qt 6.4 does not route it to the button by itself.
    Accessible.onPressAction: button.clicked()

    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    // Keyboard focus shows as a ring around the capsule; pointer presses draw nothing extra.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -2
        z: 2
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: MRVTheme.muted
        visible: button.ringWhenFocused ? button.activeFocus : button.visualFocus
    }
}
