import QtQuick
import Murvane

// The sidebar's status card: a dot and a word for what dictation is doing, and the key that
// starts it. The listening dot blinks on the shared clock, steady under Reduce Motion.
Rectangle {
    id: card

    required property SidebarModel model

    implicitHeight: column.implicitHeight + 20
    radius: 10
    color: MRVTheme.sidebarCard
    border.width: 1
    border.color: MRVTheme.line

    Accessible.role: Accessible.StaticText
    Accessible.name: card.model.statusWord + ". " + card.model.hint

    BlinkPhase {
        id: blink
        active: card.model.dotBlinks && !MRVTheme.reduceMotion && card.visible && card.OnScreen.shown
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 11
        anchors.rightMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Row {
            spacing: 7

            Rectangle {
                objectName: "statusDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: MRVTheme[card.model.dotTone]
                opacity: blink.on ? 1.0 : 0.35
                Accessible.ignored: true
            }
            Text {
                objectName: "statusWord"
                anchors.verticalCenter: parent.verticalCenter
                text: card.model.statusWord
                textFormat: Text.PlainText
                color: MRVTheme.ink
                font.pointSize: MRVTheme.points(12.5)
                font.weight: Font.DemiBold
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        Text {
            objectName: "statusHint"
            width: column.width
            text: card.model.hint
            textFormat: Text.PlainText
            color: MRVTheme.muted
            font.pointSize: MRVTheme.points(11.5)
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
