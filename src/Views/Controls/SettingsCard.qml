import QtQuick
import QtQuick.Layouts
import Murvane

// SettingsCard { children = the entries, usually SettingsRows }: a card stacking its visible
// entries with a 1 px line between neighbours (n visible entries: n - 1 lines, edge to edge).
// An entry that does not fill the width is centred.
MRVCard {
    id: card

    default property alias entries: column.data

    contentItem: Item {
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        ColumnLayout {
            id: column
            anchors.fill: parent
            // The gap each divider sits in; a hidden entry takes neither room nor a divider.
            spacing: 1

            onChildrenChanged: card.centreEntries()
        }

        Repeater {
            model: column.children

            Rectangle {
                required property Item modelData
                required property int index
                objectName: "settingsDivider"
                x: 0
                y: modelData.y - 1
                width: card.width
                height: 1
                color: MRVTheme.line
                visible: modelData.visible && card.hasVisibleEntryBefore(index)
            }
        }
    }

    function hasVisibleEntryBefore(index) {
        for (let i = 0; i < index; ++i) {
            if (column.children[i].visible)
                return true
        }
        return false
    }

    function centreEntries() {
        for (let i = 0; i < column.children.length; ++i) {
            const entry = column.children[i]
            if (!entry.Layout.fillWidth)
                entry.Layout.alignment = Qt.AlignHCenter
        }
    }
}
