import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Murvane

// SelectMenu { label (the current choice's name); accessibleTitle (what it chooses; a settings
// row lends its title); entries ([{label, value, checked, enabled, separator}] from a C++ menu
// model; signal chosen(value)) or children = the menu's own items (MenuItem, MenuSeparator…) }:
// a pull-down button in the theme's colours; it grows with its label and never truncates it.
T.AbstractButton {
    id: select

    property string label
    property string accessibleTitle
    property var entries: []
    signal chosen(string value)
    default property alias content: popup.contentData
    readonly property alias menu: popup

    text: label
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ComboBox
    // Named by what it chooses; the current choice is its value.
    Accessible.name: accessibleTitle.length > 0 ? accessibleTitle : label
    Accessible.description: accessibleTitle.length > 0 ? label : ""
    Accessible.onPressAction: clicked()

    onClicked: popup.opened ? popup.close() : popup.openBeside(select)
    Keys.onReturnPressed: clicked()
    Keys.onDownPressed: clicked()

    background: Rectangle {
        radius: 8
        color: MRVTheme.card
        border.width: 1
        border.color: select.visualFocus ? MRVTheme.muted : MRVTheme.line
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8

            Text {
                objectName: "selectLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: select.label
                textFormat: Text.PlainText
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                font.pointSize: MRVTheme.points(12)
                color: MRVTheme.ink
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 9
                color: MRVTheme.muted
            }
        }
    }

    EntryMenu {
        id: popup
        objectName: "selectMenuPopup"
        entries: select.entries
        onChosen: value => select.chosen(value)
    }
}
