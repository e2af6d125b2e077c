import QtQuick

// Outside text on a rounded glass-like plate. A streaming caption is one line that shows its end;
// an error wraps to at most three lines and, if still longer, ends in "…". The text is in the
// accessibility tree, so a screen reader reads what the overlay says.
Rectangle {
    id: bubble

    property alias text: label.text
    property bool isError: false
    // No compositor behind it: a solid plate, since translucent pixels would show black.
    property bool opaque: false
    readonly property int maximumWidth: 320
    readonly property int maximumErrorLines: 3

    objectName: "captionPlate"

    SystemPalette {
        id: palette
        colorGroup: SystemPalette.Active
    }

    implicitWidth: Math.min(label.implicitWidth + 24, maximumWidth)
    implicitHeight: label.implicitHeight + 10
    radius: 11
    // Translucent like frosted glass, opaque enough that the text reads over any content; the
    // rim keeps the edge visible where the plate and the content behind it are alike.
    color: opaque ? palette.window : Qt.alpha(palette.window, 0.88)
    border.width: 1
    border.color: opaque ? Qt.tint(palette.window, Qt.alpha(palette.windowText, 0.14)) : Qt.alpha(palette.windowText, 0.14)

    Behavior on implicitWidth {
        // Without a compositor the window's shape follows the bubble: no bouncing edge.
        enabled: !bubble.opaque
        SpringAnimation { spring: 6; damping: 0.45; epsilon: 0.5 }
    }

    Text {
        id: label
        objectName: "captionText"
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        wrapMode: bubble.isError ? Text.Wrap : Text.NoWrap
        maximumLineCount: bubble.isError ? bubble.maximumErrorLines : 1
        elide: bubble.isError ? Text.ElideRight : Text.ElideLeft
        font.pixelSize: 12
        font.weight: Font.Medium
        color: palette.windowText
        Accessible.role: bubble.isError ? Accessible.AlertMessage : Accessible.StaticText
        Accessible.name: text
    }
}
