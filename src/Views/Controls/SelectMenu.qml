import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Murvane

// SelectMenu { label (the current choice's name); children = the menu's items (MenuItem,
// MenuSeparator…, with their own actions and checks) }: a pull-down button in the theme's
// colours; it grows with its label and never truncates it.
T.AbstractButton {
    id: select

    property string label
    default property alias content: popup.contentData
    readonly property alias menu: popup

    text: label
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ComboBox
    Accessible.name: label
    Accessible.onPressAction: clicked()

    onClicked: popup.opened ? popup.close() : popup.popup(select, 0, select.height + 4)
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

    Menu {
        id: popup
        objectName: "selectMenuPopup"
        // The items are the caller's; they take the theme's colours through the palette.
        palette.window: MRVTheme.card
        palette.windowText: MRVTheme.ink
        palette.base: MRVTheme.card
        palette.text: MRVTheme.ink
        palette.buttonText: MRVTheme.ink
        palette.button: MRVTheme.card
        palette.light: MRVTheme.card
        palette.midlight: MRVTheme.line
        palette.mid: MRVTheme.line
        palette.dark: MRVTheme.line
        palette.highlight: MRVTheme.pillBg
        palette.highlightedText: MRVTheme.ink
        palette.placeholderText: MRVTheme.muted
    }
}
