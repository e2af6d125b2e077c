import QtQuick
import Murvane

// MRVLogoTile { size }: the product's mark, size × size; decoration, hidden from accessibility.
Rectangle {
    id: tile

    property real size: 22

    implicitWidth: size
    implicitHeight: size
    radius: size * 7 / 22
    color: MRVTheme.ink
    Accessible.ignored: true

    Rectangle {
        objectName: "logoBar"
        anchors.centerIn: parent
        width: tile.size * 6 / 22
        height: tile.size * 10 / 22
        radius: tile.size * 3 / 22
        color: MRVTheme.ctaInk
    }
}
