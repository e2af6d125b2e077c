import QtQuick
import Murvane

// SymbolIcon { name; color; size }: one of the bundled symbol drawings, tinted. Decoration: the
// control that shows it carries the accessible name.
Item {
    id: icon

    property string name
    property color color: "black"
    property real size: 16

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        id: drawing
        anchors.fill: parent
        source: icon.name.length > 0 ? "qrc:/murvane/icons/symbols/" + icon.name + ".svg" : ""
        sourceSize: Qt.size(icon.size, icon.size)
        smooth: true
        visible: false
    }

    TintEffect {
        anchors.fill: parent
        source: drawing
        color: icon.color
    }
}
