import QtQuick
import QtQuick.Layouts
import Murvane

// PageHeader { title; description; children = the actions, trailing, 8 px apart }: a page's title
// row; it adds no padding or background.
RowLayout {
    id: header

    property string title
    property string description
    default property alias actions: actionRow.data

    spacing: 10

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        Text {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: header.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: MRVTheme.points(19)
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            color: MRVTheme.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "pageDescription"
            Layout.fillWidth: true
            text: header.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: MRVTheme.points(12)
            color: MRVTheme.muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // The least room between the texts and the actions.
    Item {
        Layout.preferredWidth: 10
        Layout.minimumWidth: 10
    }

    RowLayout {
        id: actionRow
        objectName: "pageActions"
        Layout.alignment: Qt.AlignVCenter
        visible: children.length > 0
        spacing: 8
    }
}
