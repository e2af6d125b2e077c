import QtQuick
import QtQuick.Templates as T
import Murvane

// MRVCard { contentItem; padding }: the card look around contentItem: card fill with two soft
// shadows behind it, a 1 px line border drawn over it; no padding unless the caller sets one.
T.Control {
    id: card

    readonly property real cornerRadius: 14

    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + topPadding + bottomPadding

    background: Item {
        // The shadows belong to the shape alone; they fill its inside too, which the card's own
        // fill covers.
        SoftShape {
            x: 0
            y: 10
            width: parent.width
            height: parent.height
            radius: card.cornerRadius
            softness: 15
            color: Qt.rgba(0, 0, 0, 0.05)
        }
        SoftShape {
            x: 0
            y: 1
            width: parent.width
            height: parent.height
            radius: card.cornerRadius
            softness: 1
            color: Qt.rgba(0, 0, 0, 0.04)
        }
        Rectangle {
            anchors.fill: parent
            radius: card.cornerRadius
            color: MRVTheme.card
        }
    }

    // Over the content, so content that reaches the edge runs under it.
    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        z: 1
        radius: card.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: MRVTheme.line
    }
}
