import QtQuick
import Murvane

// KeepFocusInView { flickable }: keeps a scrolling page usable by keyboard. Whenever the keyboard
// focus lands on a control inside the flickable, the page scrolls just far enough to show it (and a
// little room around it, for the focus ring). In a list, the rows stay in the order of their index
// in the Tab chain. A list builds the rows it scrolls to only then, and their real heights move its
// origin and the control: it is shown again once they are laid out.
QtObject {
    id: keeper

    required property Flickable flickable
    // Room kept between the control and the edge it is scrolled to.
    property real margin: 12

    readonly property QtObject window: flickable.Window.window
    // The control last scrolled to: shown again after the next frame while it keeps the focus and
    // nobody scrolls.
    property Item revealed: null

    readonly property Connections focusWatch: Connections {
        target: keeper.window
        function onActiveFocusItemChanged() { keeper.reveal(keeper.window.activeFocusItem) }
        function onAfterAnimating() {
            const item = keeper.revealed
            keeper.revealed = null
            if (item && item.activeFocus && !keeper.flickable.moving)
                keeper.scrollTo(item)
        }
    }

    readonly property Connections delegateWatch: Connections {
        target: keeper.flickable.contentItem
        function onChildrenChanged() { TabOrder.byIndex(keeper.flickable.contentItem) }
    }

    function insideContent(item) {
        for (let up = item; up; up = up.parent) {
            if (up === flickable.contentItem)
                return true
        }
        return false
    }

    // The part of the item that can be seen: clipped by any scrolling field inside the page.
    function shownRect(item) {
        let rect = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        for (let up = item.parent; up && up !== flickable.contentItem; up = up.parent) {
            if (!up.clip)
                continue
            const bounds = up.mapToItem(flickable.contentItem, 0, 0, up.width, up.height)
            const top = Math.max(rect.y, bounds.y)
            const bottom = Math.min(rect.y + rect.height, bounds.y + bounds.height)
            rect = Qt.rect(rect.x, top, rect.width, Math.max(0, bottom - top))
        }
        return rect
    }

    function reveal(item) {
        if (!item || !flickable.visible || !insideContent(item))
            return
        // Each scroll may build rows that move the origin: again until the control stays put.
        for (let pass = 0; pass < 4 && scrollTo(item); ++pass) {
            if (flickable.forceLayout)
                flickable.forceLayout()
        }
        revealed = item
        if (window)
            window.update()
    }

    // Scrolls the item into view; whether the view moved.
    function scrollTo(item) {
        const rect = shownRect(item)
        const lowest = flickable.originY - flickable.topMargin
        const highest = Math.max(lowest, flickable.originY + flickable.contentHeight + flickable.bottomMargin - flickable.height)
        let y = flickable.contentY
        if (rect.y + rect.height + margin > y + flickable.height)
            y = rect.y + rect.height + margin - flickable.height
        // A control taller than the page shows its top.
        if (rect.y - margin < y)
            y = rect.y - margin
        y = Math.max(lowest, Math.min(y, highest))
        if (Math.abs(y - flickable.contentY) < 0.5)
            return false
        flickable.cancelFlick()
        flickable.contentY = y
        return true
    }
}
