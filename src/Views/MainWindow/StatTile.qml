import QtQuick
import QtQuick.Layouts
import Murvane

// StatTile { label; value; detail; detailIsGood; tint; symbol }: one statistic card: a tinted badge
// and the upper-case caption, the figure, and a note that turns green for good news. Read as one
// element.
MRVCard {
    id: tile

    property string label
    property string value
    property string detail
    property bool detailIsGood: false
    property int tint: HeroTone.HeroTone.ready
    property string symbol

    readonly property var colors: MRVTheme.hero(tile.tint)

    topPadding: 12
    bottomPadding: 12
    leftPadding: 13
    rightPadding: 13
    Accessible.role: Accessible.StaticText
    Accessible.name: tile.label + ", " + tile.value + ", " + tile.detail

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 7

            Rectangle {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                radius: 6
                color: tile.colors.fill
                Accessible.ignored: true

                SymbolIcon {
                    anchors.centerIn: parent
                    name: tile.symbol
                    size: 11
                    color: tile.colors.ink
                }
            }
            Text {
                objectName: "tileLabel"
                Layout.fillWidth: true
                text: tile.label.toUpperCase()
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: MRVTheme.points(11)
                font.weight: Font.DemiBold
                font.letterSpacing: 0.22
                color: MRVTheme.muted
                Accessible.ignored: true
            }
        }
        Text {
            objectName: "tileValue"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: tile.value
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: MRVTheme.points(22)
            font.weight: Font.Bold
            font.letterSpacing: -0.44
            color: MRVTheme.ink
            Accessible.ignored: true
        }
        Text {
            objectName: "tileDetail"
            Layout.fillWidth: true
            Layout.topMargin: 1
            text: tile.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pointSize: MRVTheme.points(11)
            color: tile.detailIsGood ? MRVTheme.good : MRVTheme.muted
            Accessible.ignored: true
        }
    }
}
