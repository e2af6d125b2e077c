import QtQuick
import Murvane

// KeycapView { label }: one key name drawn as a small keyboard key with a solid ledge under it.
Item {
    id: keycap

    property string label

    implicitWidth: cap.width
    // The ledge takes room below the cap.
    implicitHeight: cap.height + 1.5
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    // The hard shadow: a solid ledge in the line colour 1.5 px below the cap.
    Rectangle {
        objectName: "keycapLedge"
        x: 0
        y: 1.5
        width: cap.width
        height: cap.height
        radius: cap.radius
        color: MRVTheme.line
    }

    Rectangle {
        id: cap
        width: text.implicitWidth + 16
        height: text.implicitHeight + 6
        radius: 6
        color: MRVTheme.card
        border.width: 1
        border.color: MRVTheme.line

        Text {
            id: text
            objectName: "keycapText"
            anchors.centerIn: parent
            text: keycap.label
            textFormat: Text.PlainText
            font.pointSize: MRVTheme.points(11.5)
            font.weight: Font.DemiBold
            color: MRVTheme.ink
        }
    }
}
