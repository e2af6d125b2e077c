import QtQuick
import QtQuick.Templates as T
import Murvane

// PillTabs { tabs (distinct values); selection; label: function(tab) → text; signal selected(tab) }:
// a capsule track of text tabs; a click sets selection and slides the highlight to that tab. With
// the focus on a tab, the Left and Right arrows choose the tab beside it.
Rectangle {
    id: bar

    property var tabs: []
    property var selection
    property var label: tab => String(tab)
    signal selected(var tab)

    readonly property int activeIndex: tabs.findIndex(tab => tab === selection)
    // Only a click animates; a selection changed from outside moves the highlight at once.
    property bool animating: false

    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: MRVTheme.pillBg
    Accessible.role: Accessible.PageTabList
    // What the tabs choose between, e.g. "Term list".
    property string accessibleTitle
    Accessible.name: accessibleTitle

    function step(from, by) {
        const to = from + by
        if (to < 0 || to >= repeater.count)
            return
        const tab = repeater.itemAt(to)
        tab.forceActiveFocus(Qt.TabFocusReason)
        tab.clicked()
    }

    Item {
        id: highlight
        objectName: "pillTabsHighlight"
        // The count makes it look again once the tabs exist.
        readonly property Item target: repeater.count > 0 && bar.activeIndex >= 0 ? repeater.itemAt(bar.activeIndex) : null
        visible: target !== null
        x: target ? row.x + target.x : 0
        y: row.y
        width: target ? target.width : 0
        height: row.height

        Behavior on x {
            enabled: bar.animating && !MRVTheme.reduceMotion
            NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
        }
        Behavior on width {
            enabled: bar.animating && !MRVTheme.reduceMotion
            NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
        }

        SoftShape {
            x: 0
            y: 1
            width: parent.width
            height: parent.height
            radius: height / 2
            softness: 1
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: MRVTheme.card
        }
    }

    Row {
        id: row
        x: 3
        y: 3
        spacing: 2

        Repeater {
            id: repeater
            model: bar.tabs

            // A tab button, so a screen reader hears a tab and which one is chosen; its checked
            // state follows the selection, never its own clicks.
            T.TabButton {
                id: tab

                required property var modelData
                required property int index
                readonly property bool active: index === bar.activeIndex

                objectName: "pillTab" + index
                text: bar.label(modelData)
                implicitWidth: tabText.implicitWidth + 22
                implicitHeight: tabText.implicitHeight + 10
                padding: 0
                focusPolicy: Qt.StrongFocus
                autoExclusive: false
                checked: active
                containmentMask: CapsuleHitShape {
                    width: tab.width
                    height: tab.height
                }
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.selected: active
                Accessible.selectable: true
                Accessible.onPressAction: clicked()

                onClicked: {
                    bar.animating = true
                    bar.selection = modelData
                    bar.animating = false
                    bar.selected(modelData)
                    checked = Qt.binding(() => tab.active)
                }
                Keys.onReturnPressed: clicked()
                Keys.onLeftPressed: bar.step(index, -1)
                Keys.onRightPressed: bar.step(index, 1)

                contentItem: Text {
                    id: tabText
                    text: tab.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pointSize: MRVTheme.points(11.5)
                    font.weight: Font.DemiBold
                    color: tab.active ? MRVTheme.ink : MRVTheme.muted
                    Behavior on color {
                        enabled: bar.animating && !MRVTheme.reduceMotion
                        ColorAnimation { duration: 180; easing.type: Easing.OutQuad }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -1
                    radius: height / 2
                    color: "transparent"
                    border.width: 2
                    border.color: MRVTheme.muted
                    visible: tab.visualFocus
                }
            }
        }
    }
}
