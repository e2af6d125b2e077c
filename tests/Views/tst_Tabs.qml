import QtQuick
import QtTest
import Murvane

// Pill tabs and the segmented control: clicks select, the highlight follows, a value that matches
// nothing selects nothing, gaps take no click, and the selected state reaches accessibility.
TestCase {
    name: "Tabs"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: tabsComponent
        PillTabs {
            x: 10
            y: 10
            tabs: ["words", "replacements", "shortcuts"]
            selection: "words"
            label: tab => ({ words: "Words", replacements: "Replacements", shortcuts: "Shortcuts" })[tab]
        }
    }

    Component {
        id: segmentedComponent
        SegmentedControl {
            x: 10
            y: 80
            options: ["hold", "toggle"]
            selection: "hold"
            label: option => option === "hold" ? "Hold" : "Tap"
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        MRVTheme.reduceMotion = false
    }

    function center(item) {
        return { x: item.width / 2, y: item.height / 2 }
    }

    function test_clickMovesTheHighlight() {
        const bar = createTemporaryObject(tabsComponent, this)
        const selected = createTemporaryObject(spyComponent, this, { target: bar, signalName: "selected" })
        const highlight = findChild(bar, "pillTabsHighlight")
        const first = findChild(bar, "pillTab0")
        const third = findChild(bar, "pillTab2")
        tryCompare(highlight, "width", first.width)
        compare(highlight.x, 3)

        mouseClick(third, third.width / 2, third.height / 2)
        compare(bar.selection, "shortcuts")
        compare(selected.count, 1)
        compare(selected.signalArguments[0][0], "shortcuts")
        // Under way, then at the new tab with its size.
        verify(highlight.x < third.x + 3)
        tryCompare(highlight, "x", third.x + 3)
        tryCompare(highlight, "width", third.width)
        tryVerify(() => Qt.colorEqual(third.contentItem.color, MRVTheme.ink))
        tryVerify(() => Qt.colorEqual(first.contentItem.color, MRVTheme.muted))

        // The active tab again: the same value is written, nothing moves.
        mouseClick(third, third.width / 2, third.height / 2)
        compare(selected.count, 2)
        compare(highlight.x, third.x + 3)
    }

    function test_reduceMotionMovesAtOnce() {
        MRVTheme.reduceMotion = true
        const bar = createTemporaryObject(tabsComponent, this)
        const highlight = findChild(bar, "pillTabsHighlight")
        const second = findChild(bar, "pillTab1")
        tryVerify(() => highlight.visible)
        mouseClick(second, 5, second.height / 2)
        compare(highlight.x, second.x + 3)
        compare(highlight.width, second.width)
        verify(Qt.colorEqual(second.contentItem.color, MRVTheme.ink))
    }

    // A change made elsewhere is not animated by the bar.
    function test_outsideChangeMovesAtOnce() {
        const bar = createTemporaryObject(tabsComponent, this)
        const highlight = findChild(bar, "pillTabsHighlight")
        const third = findChild(bar, "pillTab2")
        tryVerify(() => highlight.visible)
        bar.selection = "shortcuts"
        compare(highlight.x, third.x + 3)
    }

    function test_unmatchedSelectionHighlightsNothing() {
        const bar = createTemporaryObject(tabsComponent, this, { selection: "nothing" })
        verify(!findChild(bar, "pillTabsHighlight").visible)
        for (let i = 0; i < 3; ++i)
            verify(Qt.colorEqual(findChild(bar, "pillTab" + i).contentItem.color, MRVTheme.muted))
    }

    // The 3 px margin and the 2 px gaps select nothing; a tab's padding does.
    function test_gapsTakeNoClick() {
        const bar = createTemporaryObject(tabsComponent, this)
        const first = findChild(bar, "pillTab0")
        const second = findChild(bar, "pillTab1")
        mouseClick(bar, 1.5, bar.height / 2)
        mouseClick(bar, 3 + first.width + 1, bar.height / 2)
        compare(bar.selection, "words")
        mouseClick(second, 4, second.height / 2)
        compare(bar.selection, "replacements")
    }

    function test_tabAccessibility() {
        const bar = createTemporaryObject(tabsComponent, this)
        compare(bar.Accessible.role, Accessible.PageTabList)
        const second = findChild(bar, "pillTab1")
        compare(second.Accessible.role, Accessible.PageTab)
        compare(second.Accessible.name, "Replacements")
        verify(!second.Accessible.selected)
        verify(findChild(bar, "pillTab0").Accessible.selected)
        second.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(second.Accessible.selected)
        compare(bar.selection, "replacements")
    }

    function test_segmentSelects() {
        const control = createTemporaryObject(segmentedComponent, this)
        const hold = findChild(control, "segment0")
        const tap = findChild(control, "segment1")
        verify(Qt.colorEqual(hold.background.color, MRVTheme.ink))
        verify(Qt.colorEqual(hold.contentItem.color, MRVTheme.ctaInk))
        compare(hold.contentItem.font.weight, Font.DemiBold)
        // Padding is part of the segment; no animation between the looks.
        mouseClick(tap, 3, 3)
        compare(control.selection, "toggle")
        verify(Qt.colorEqual(tap.background.color, MRVTheme.ink))
        verify(Qt.colorEqual(hold.background.color, MRVTheme.card))
        verify(Qt.colorEqual(hold.contentItem.color, MRVTheme.muted))
        compare(hold.contentItem.font.weight, Font.Normal)
        compare(tap.Accessible.role, Accessible.RadioButton)
        compare(tap.Accessible.name, "Tap")
        verify(tap.Accessible.checked)
        verify(!hold.Accessible.checked)
    }

    function test_segmentsWithoutMatchAndSingleOption() {
        const control = createTemporaryObject(segmentedComponent, this, { selection: "neither" })
        for (let i = 0; i < 2; ++i) {
            const segment = findChild(control, "segment" + i)
            verify(Qt.colorEqual(segment.background.color, MRVTheme.card))
            verify(Qt.colorEqual(segment.contentItem.color, MRVTheme.muted))
        }
        const single = createTemporaryObject(segmentedComponent, this, { options: ["hold"] })
        const border = findChild(single, "segmentedBorder")
        compare(border.width, findChild(single, "segment0").width)
        compare(border.radius, 8)
    }

    // With the focus on a tab the arrows choose its neighbours, and stop at the ends.
    function test_arrowsMoveBetweenTabs() {
        MRVTheme.reduceMotion = true
        const bar = createTemporaryObject(tabsComponent, this)
        const first = findChild(bar, "pillTab0")
        first.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Right)
        compare(bar.selection, "replacements")
        verify(findChild(bar, "pillTab1").activeFocus)
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Right)
        compare(bar.selection, "shortcuts")
        verify(findChild(bar, "pillTab2").visualFocus)
        keyClick(Qt.Key_Left)
        compare(bar.selection, "replacements")
    }

    function contrast(a, b) {
        const lum = c => {
            const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
        }
        const hi = Math.max(lum(a), lum(b))
        const lo = Math.min(lum(a), lum(b))
        return (hi + 0.05) / (lo + 0.05)
    }

    // The focus ring stands out from the segment it is drawn on, selected (ink) or not, in both
    // appearances.
    function test_segmentFocusRingShows_data() {
        return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
    }
    function test_segmentFocusRingShows(data) {
        MRVTheme.dark = data.dark
        const control = createTemporaryObject(segmentedComponent, this)
        for (const name of ["segment0", "segment1"]) {
            const segment = findChild(control, name)
            segment.forceActiveFocus(Qt.TabFocusReason)
            const ring = findChild(segment, "segmentFocusRing")
            verify(ring.visible)
            verify(contrast(ring.border.color, segment.background.color) >= 3,
                   name + ": the ring stands out from its segment")
        }
        MRVTheme.dark = false
    }
}
