import QtQuick

// Outside text on a rounded glass-like plate: live text on one line, a long one showing its end;
// a message (wraps) on up to three lines, so all of it can be read.
Rectangle {
    id: bubble

    property alias text: label.text
    property bool wraps: false
    readonly property int maximumWidth: 320

    SystemPalette {
        id: palette
        colorGroup: SystemPalette.Active
    }

    implicitWidth: Math.min(label.implicitWidth + 24, maximumWidth)
    implicitHeight: label.implicitHeight + 10
    radius: 11
    // Translucent like frosted glass, opaque enough that the text reads over any content; the
    // rim keeps the edge visible where the plate and the content behind it are alike.
    color: Qt.alpha(palette.window, 0.88)
    border.width: 1
    border.color: Qt.alpha(palette.windowText, 0.14)

    Behavior on implicitWidth {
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
        wrapMode: bubble.wraps ? Text.WordWrap : Text.NoWrap
        maximumLineCount: bubble.wraps ? 3 : 1
        elide: bubble.wraps ? Text.ElideRight : Text.ElideLeft
        font.pixelSize: 12
        font.weight: Font.Medium
        color: palette.windowText
    }
}
