import QtQuick
import Murvane

// PageStandIn { title }: holds a page's place until the page itself is built: its title on the
// window's canvas.
Rectangle {
    id: standIn

    property string title

    color: MRVTheme.canvas
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Text {
        objectName: "standInTitle"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 28
        text: standIn.title
        textFormat: Text.PlainText
        color: MRVTheme.ink
        font.pointSize: MRVTheme.points(22)
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
