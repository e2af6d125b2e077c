import QtQuick
import QtQuick.Templates as T
import Murvane

// One navigation row of the sidebar: symbol and title, a pill behind it while selected, no hover
// effect. The sidebar model decides the selection and what a click does.
T.AbstractButton {
    id: row

    property string symbol
    property bool selected: false

    implicitHeight: Math.max(16, titleText.implicitHeight) + 14
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: false

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: selected
    // A screen reader's press: Qt 6.4 does not route it to the button by itself.
    Accessible.onPressAction: row.clicked()
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        radius: 8
        color: row.selected ? MRVTheme.pillBg : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: MRVTheme.muted
    }

    contentItem: Item {
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 9

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: row.symbol
                size: 16
                color: MRVTheme.ink
                // The symbol's own dimming on top of the label's.
                opacity: row.selected ? 1.0 : 0.75 * 0.72
            }
            Text {
                id: titleText
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                textFormat: Text.PlainText
                color: MRVTheme.ink
                opacity: row.selected ? 1.0 : 0.72
                font.pointSize: MRVTheme.points(13)
                font.weight: row.selected ? Font.DemiBold : Font.Medium
                Accessible.ignored: true
            }
        }
    }
}
