import QtQuick
import Murvane

// MRVPill { text; filled; destructive }: the capsule pill look of a short label: ctaInk on ink when
// filled, ctaInk on bad when destructive, ink on card with a line border otherwise; all the same
// size. Draws only.
Rectangle {
    id: pill

    property alias text: label.text
    property bool filled: false
    property bool destructive: false
    readonly property bool solid: filled || destructive

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    radius: height / 2
    color: destructive ? MRVTheme.bad : filled ? MRVTheme.ink : MRVTheme.card
    border.width: 1
    border.color: solid ? "transparent" : MRVTheme.line

    Text {
        id: label
        objectName: "pillText"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pointSize: MRVTheme.points(12)
        font.weight: Font.DemiBold
        color: pill.solid ? MRVTheme.ctaInk : MRVTheme.ink
    }
}
