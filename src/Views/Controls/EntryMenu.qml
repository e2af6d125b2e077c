import QtQuick
import QtQuick.Controls
import Murvane

// EntryMenu { entries ([{label, value, checked, enabled, separator}] from a C++ menu model); signal
// chosen(value); openBeside(item) }: a pop-up menu in the theme's colours, filled from the entries
// after any items of its own. Opened beside a control, it never covers that control: it goes
// under it, or over it when there is more room there, and a long list scrolls in the room it has.
// Closing it gives the keyboard focus back to the control that had it.
Menu {
    id: menu

    property var entries: []
    signal chosen(string value)

    // The room between the control and the window's edge on the side the menu opened.
    property real room: -1
    property bool opensAbove: false
    readonly property real gap: 4
    readonly property real edge: 8

    function openBeside(item) {
        const window = item.Window.window
        if (!window) {
            popup(item, 0, item.height + gap)
            return
        }
        const top = item.mapToItem(null, 0, 0).y
        const below = window.height - (top + item.height + gap + edge)
        const above = top - gap - edge
        opensAbove = naturalHeight() > below && above > below
        room = Math.max(0, opensAbove ? above : below)
        parent = item
        x = 0
        open()
    }

    // The height of the full menu, from one entry's height: the entries are made when it opens.
    function naturalHeight() {
        let height = topPadding + bottomPadding
        for (const entry of entries)
            height += entry.separator ? 9 : probe.implicitHeight
        for (let i = 0; i < count; ++i)
            height += itemAt(i) ? itemAt(i).implicitHeight : 0
        return height
    }

    height: room >= 0 ? Math.min(implicitHeight, room) : implicitHeight
    y: opensAbove ? -height - gap : (parent ? parent.height + gap : 0)
    onClosed: room = -1

    readonly property MenuItem probe: MenuItem {
        text: "Entry"
        visible: false
    }

    readonly property FocusReturn focusReturn: FocusReturn {
        popup: menu
    }

    // The items take the theme's colours through the palette.
    palette.window: MRVTheme.card
    palette.windowText: MRVTheme.ink
    palette.base: MRVTheme.card
    palette.text: MRVTheme.ink
    palette.buttonText: MRVTheme.ink
    palette.button: MRVTheme.card
    palette.light: MRVTheme.card
    palette.midlight: MRVTheme.line
    palette.mid: MRVTheme.line
    palette.dark: MRVTheme.line
    palette.highlight: MRVTheme.pillBg
    palette.highlightedText: MRVTheme.ink
    palette.placeholderText: MRVTheme.muted

    Instantiator {
        // The entries are made when the menu opens: a page of closed menus (one lists a hundred
        // languages) opens without building them.
        active: menu.visible
        model: menu.entries
        delegate: MenuItem {
            id: entryItem
            required property var modelData
            objectName: "menuEntry"
            text: modelData.separator ? "" : modelData.label
            checkable: !modelData.separator
            checked: modelData.checked
            enabled: modelData.enabled && !modelData.separator
            // The arrow keys stop only on entries that can be chosen.
            focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
            height: modelData.separator ? 9 : implicitHeight
            Accessible.name: text
            // A screen reader's press chooses the entry as a click does.
            Accessible.onPressAction: {
                if (enabled) {
                    menu.chosen(modelData.value)
                    menu.dismiss()
                }
            }
            onTriggered: menu.chosen(modelData.value)

            // Device and language names come from outside: drawn as plain text.
            contentItem: Text {
                leftPadding: entryItem.checkable && entryItem.indicator ? entryItem.indicator.width + entryItem.spacing : 0
                text: entryItem.text
                textFormat: Text.PlainText
                font: entryItem.font
                color: entryItem.enabled ? MRVTheme.ink : MRVTheme.muted
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }

            // Only the current entry shows its mark; the others keep its room, without an empty box.
            Binding {
                target: entryItem.indicator
                property: "opacity"
                value: entryItem.checked ? 1 : 0
            }

            Rectangle {
                visible: parent.modelData.separator
                anchors.verticalCenter: parent.verticalCenter
                x: 8
                width: parent.width - 16
                height: 1
                color: MRVTheme.line
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(menu.count, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
