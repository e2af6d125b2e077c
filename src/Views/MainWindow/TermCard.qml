import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murvane

// TermCard { primary; secondary (shown after an arrow when hasSecondary, even empty); tag; note;
// children = the trailing actions }: the card of one dictionary entry. Draws only; an entry cut
// short with "…" shows in full in a tooltip.
MRVCard {
    id: card

    property string primary
    property string secondary
    property bool hasSecondary: false
    property string tag
    property string note
    default property alias actions: actionRow.data

    leftPadding: 13
    rightPadding: 13
    topPadding: 12
    bottomPadding: 12

    readonly property bool cut: primaryText.truncated || secondaryText.truncated
    HoverHandler {
        id: hover
    }
    ToolTip.visible: cut && hover.hovered
    ToolTip.delay: 600
    ToolTip.text: primary + (hasSecondary ? " → " + secondary : "")

    contentItem: RowLayout {
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                // Its own width on one line at most, so the tag sits right after it.
                TextMetrics {
                    id: primaryWidth
                    font: primaryText.font
                    text: card.primary
                }
                Text {
                    id: primaryText
                    objectName: "termPrimary"
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(primaryWidth.advanceWidth) + 1
                    text: card.primary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pointSize: MRVTheme.points(12.5)
                    font.weight: Font.Medium
                    color: MRVTheme.ink
                }
                Rectangle {
                    objectName: "termTag"
                    visible: card.tag.length > 0
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: tagText.implicitWidth + 12
                    implicitHeight: tagText.implicitHeight + 4
                    radius: height / 2
                    color: MRVTheme.pillBg

                    Text {
                        id: tagText
                        anchors.centerIn: parent
                        text: card.tag
                        textFormat: Text.PlainText
                        font.pointSize: MRVTheme.points(10)
                        font.weight: Font.DemiBold
                        color: MRVTheme.muted
                    }
                }
                Item { Layout.fillWidth: true }
            }

            RowLayout {
                objectName: "termSecondLine"
                visible: card.hasSecondary
                Layout.fillWidth: true
                spacing: 4

                Text {
                    Layout.alignment: Qt.AlignTop
                    text: "→"
                    font.pointSize: MRVTheme.points(12)
                    color: MRVTheme.muted
                }
                Text {
                    id: secondaryText
                    objectName: "termSecondary"
                    Layout.fillWidth: true
                    text: card.secondary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pointSize: MRVTheme.points(12)
                    color: MRVTheme.muted
                }
            }

            MRVCaption {
                objectName: "termNote"
                visible: card.note.length > 0
                Layout.fillWidth: true
                text: card.note
                wrapMode: Text.Wrap
            }
        }

        Row {
            id: actionRow
            objectName: "termActions"
            Layout.alignment: Qt.AlignTop
            topPadding: 1
            spacing: 8
        }
    }
}
