import QtQuick
import QtQuick.Templates as T
import Murvane

// SegmentedControl { options (distinct values); selection; label: function(option) → text;
// accessibleTitle (what it chooses; a settings row lends its title); signal selected(option) }:
// joined text segments; the one equal to selection is ink-filled.
Item {
    id: control

    property string accessibleTitle
    property var options: []
    property var selection
    property var label: option => String(option)
    signal selected(var option)

    readonly property int selectedIndex: options.findIndex(option => option === selection)

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: accessibleTitle

    Row {
        id: row
        spacing: 0
        // The outer corners are rounded by clipping the row to the frame's shape.
        layer.enabled: true
        layer.effect: RoundedClip {
            radius: 8
        }

        Repeater {
            model: control.options

            // A radio button, so a screen reader hears which segment is chosen; its checked state
            // follows the selection, never its own clicks.
            T.RadioButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool isSelected: index === control.selectedIndex

                objectName: "segment" + index
                text: control.label(modelData)
                implicitWidth: segmentText.implicitWidth + 20
                implicitHeight: segmentText.implicitHeight + 10
                padding: 0
                spacing: 0
                indicator: null
                focusPolicy: Qt.StrongFocus
                autoExclusive: false
                checked: isSelected
                Accessible.role: Accessible.RadioButton
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: checked
                Accessible.onPressAction: clicked()
                Accessible.onToggleAction: clicked()

                onClicked: {
                    control.selection = modelData
                    control.selected(modelData)
                    checked = Qt.binding(() => segment.isSelected)
                }
                Keys.onReturnPressed: clicked()

                background: Rectangle {
                    color: segment.isSelected ? MRVTheme.ink : MRVTheme.card

                    // On the ink-filled segment the ring takes the colour drawn on ink.
                    Rectangle {
                        objectName: "segmentFocusRing"
                        anchors.fill: parent
                        anchors.margins: 2
                        radius: 6
                        color: "transparent"
                        border.width: 2
                        border.color: segment.isSelected ? MRVTheme.ctaInk : MRVTheme.muted
                        visible: segment.visualFocus
                    }
                }
                contentItem: Text {
                    id: segmentText
                    text: segment.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pointSize: MRVTheme.points(11.5)
                    font.weight: segment.isSelected ? Font.DemiBold : Font.Normal
                    color: segment.isSelected ? MRVTheme.ctaInk : MRVTheme.muted
                }
            }
        }
    }

    Rectangle {
        objectName: "segmentedBorder"
        anchors.fill: row
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: MRVTheme.line
    }
}
