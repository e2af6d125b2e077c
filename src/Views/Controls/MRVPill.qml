import QtQuick
import Murvane

// MRVPill { text; filled }: the capsule pill look of a short label: ctaInk on ink when filled,
// ink on card with a line border when not; both the same size. Draws only.
Rectangle {
    id: pill

    property alias text: label.text
    property bool filled: false

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    radius: height / 2
    color: filled ? MRVTheme.ink : MRVTheme.card
    border.width: 1
    border.color: filled ? "transparent" : MRVTheme.line

    Text {
        id: label
        objectName: "pillText"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pointSize: MRVTheme.points(12)
        font.weight: Font.DemiBold
        color: pill.filled ? MRVTheme.ctaInk : MRVTheme.ink
    }
}
