import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murvane

// SearchField { text (the query, read and written by the page); prompt }: a 240 px search box
// with a magnifier and, while the query is not empty, a "Clear search" button.
Rectangle {
    id: search

    property alias text: field.text
    property string prompt
    // The text input itself, for giving it the keyboard focus.
    readonly property alias input: field

    implicitWidth: 240
    implicitHeight: layout.implicitHeight + 12
    width: 240
    radius: 10
    color: MRVTheme.card
    border.width: 1
    border.color: MRVTheme.line

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        SymbolIcon {
            name: "magnifyingglass"
            size: 12
            color: MRVTheme.muted
        }

        T.TextField {
            id: field
            objectName: "searchText"
            Layout.fillWidth: true
            implicitWidth: 60
            implicitHeight: Math.max(contentHeight, 14)
            padding: 0
            verticalAlignment: TextInput.AlignVCenter
            font.pointSize: MRVTheme.points(12)
            color: MRVTheme.ink
            selectionColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).fill
            selectedTextColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).ink
            placeholderText: search.prompt
            placeholderTextColor: MRVTheme.muted
            selectByMouse: true
            Accessible.role: Accessible.EditableText
            Accessible.name: search.prompt
            Accessible.searchEdit: true

            // T.TextField draws its placeholder only when a style supplies one.
            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                text: field.placeholderText
                textFormat: Text.PlainText
                font: field.font
                color: field.placeholderTextColor
                elide: Text.ElideRight
                visible: field.length === 0 && field.preeditText.length === 0
            }
        }

        T.AbstractButton {
            id: clear
            objectName: "clearSearch"
            visible: search.text.length > 0
            implicitWidth: 14
            implicitHeight: 14
            focusPolicy: Qt.StrongFocus
            text: qsTr("Clear search")
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: search.text = ""
            Keys.onReturnPressed: clicked()

            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "xmark.circle.fill"
                    size: 11
                    color: MRVTheme.muted
                }
            }
        }
    }
}
