import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Murvane

// RemoveButton { term; onClicked }: the small "xmark" that removes a dictionary entry; its tooltip
// says "Remove", its accessible name names the entry.
T.AbstractButton {
    id: button

    property string term
    property color color: MRVTheme.muted

    objectName: "removeButton"
    implicitWidth: 14
    implicitHeight: 14
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: "Remove " + term
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()

    ToolTip.text: "Remove"
    ToolTip.visible: hovered
    ToolTip.delay: 600

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: "xmark"
            size: 11
            color: button.color
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: 3
        color: "transparent"
        border.width: 2
        border.color: MRVTheme.muted
        visible: button.visualFocus
    }
}
