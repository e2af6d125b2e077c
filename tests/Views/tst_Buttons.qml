import QtQuick
import QtTest
import Murvane

// The chip press (capsule hit shape, press scale, Reduce Motion), the pill look's two variants and
// the toggle switch.
TestCase {
    name: "Buttons"
    when: windowShown
    visible: true
    width: 300
    height: 200

    Component {
        id: chipComponent
        ChipButton {
            x: 20
            y: 20
            text: "Pause dictation"
            contentItem: Rectangle {
                implicitWidth: 80
                implicitHeight: 24
                radius: 12
                color: "transparent"
            }
        }
    }

    Component {
        id: pillComponent
        PillButton {}
    }

    Component {
        id: toggleComponent
        MRVToggle {
            x: 20
            y: 20
            text: "Learn from my edits"
        }
    }

    SignalSpy {
        id: clicks
        signalName: "clicked"
    }

    function init() {
        clicks.clear()
        MRVTheme.reduceMotion = false
        MRVTheme.dark = false
    }

    function makeChip() {
        const chip = createTemporaryObject(chipComponent, this)
        clicks.target = chip
        return chip
    }

    // The corners of the label's box outside the capsule take no click; beside the text does.
    function test_chipHitShape_data() {
        return [
            { tag: "centre", x: 40, y: 12, hit: true },
            { tag: "inside the rounded end", x: 4, y: 12, hit: true },
            { tag: "top-left corner", x: 1, y: 1, hit: false },
            { tag: "bottom-right corner", x: 79, y: 23, hit: false },
        ]
    }

    function test_chipHitShape(data) {
        const chip = makeChip()
        mouseClick(chip, data.x, data.y)
        compare(clicks.count, data.hit ? 1 : 0)
    }

    function test_chipShrinksWhilePressed() {
        const chip = makeChip()
        mousePress(chip, 40, 12)
        verify(chip.pressed)
        tryCompare(chip, "scale", 0.97)
        mouseRelease(chip, 40, 12)
        tryCompare(chip, "scale", 1.0)
        compare(clicks.count, 1)
    }

    function test_chipKeepsItsSizeUnderReduceMotion() {
        MRVTheme.reduceMotion = true
        const chip = makeChip()
        mousePress(chip, 40, 12)
        verify(chip.pressed)
        wait(150)
        compare(chip.scale, 1.0)
        mouseRelease(chip, 40, 12)
        compare(clicks.count, 1)
    }

    function test_chipAccessibleAndKeyboard() {
        const chip = makeChip()
        compare(chip.Accessible.role, Accessible.Button)
        compare(chip.Accessible.name, "Pause dictation")
        chip.forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(clicks.count, 2)
    }

    // Same geometry filled or outlined; colours from the theme, following the appearance.
    function test_pillLooks() {
        const outlined = createTemporaryObject(pillComponent, this, { text: "Sign out", filled: false })
        const filled = createTemporaryObject(pillComponent, this, { text: "Sign out", filled: true })
        compare(filled.implicitWidth, outlined.implicitWidth)
        compare(filled.implicitHeight, outlined.implicitHeight)
        const label = findChild(outlined, "pillText")
        compare(outlined.implicitWidth, label.implicitWidth + 24)
        compare(outlined.implicitHeight, label.implicitHeight + 12)
        compare(outlined.Accessible.name, "Sign out")

        const pill = outlined.contentItem
        verify(Qt.colorEqual(pill.color, MRVTheme.card))
        verify(Qt.colorEqual(pill.border.color, MRVTheme.line))
        verify(Qt.colorEqual(label.color, MRVTheme.ink))
        const filledPill = filled.contentItem
        verify(Qt.colorEqual(filledPill.color, MRVTheme.ink))
        verify(Qt.colorEqual(filledPill.border.color, "transparent"))
        verify(Qt.colorEqual(findChild(filled, "pillText").color, MRVTheme.ctaInk))
        MRVTheme.dark = true
        verify(Qt.colorEqual(filledPill.color, "#F1F0F5"))
        verify(Qt.colorEqual(findChild(filled, "pillText").color, "#121216"))
    }

    function test_toggleFlipsOncePerClick() {
        MRVTheme.reduceMotion = true
        const toggle = createTemporaryObject(toggleComponent, this)
        const toggled = createTemporaryObject(spyComponent, this, { target: toggle, signalName: "toggled" })
        compare(toggle.width, 34)
        compare(toggle.height, 20)
        const knob = findChild(toggle, "toggleKnob")
        compare(knob.x, 2)
        mouseClick(toggle, 17, 10)
        verify(toggle.checked)
        compare(toggled.count, 1)
        compare(knob.x, 16)
        mouseClick(toggle, 17, 10)
        verify(!toggle.checked)
        compare(knob.x, 2)
        // Outside the rounded end: nothing.
        mouseClick(toggle, 1, 1)
        verify(!toggle.checked)
        compare(toggled.count, 2)
    }

    function test_toggleAnimatesUnlessReduceMotion() {
        const toggle = createTemporaryObject(toggleComponent, this)
        const knob = findChild(toggle, "toggleKnob")
        toggle.checked = true
        verify(knob.x < 16)
        tryCompare(knob, "x", 16)
    }

    function test_toggleColoursAndAccessibility() {
        MRVTheme.reduceMotion = true
        const toggle = createTemporaryObject(toggleComponent, this)
        const track = findChild(toggle, "toggleTrack")
        verify(Qt.colorEqual(track.color, MRVTheme.line))
        toggle.checked = true
        verify(Qt.colorEqual(track.color, "#7CE8C4"))
        MRVTheme.dark = true
        verify(Qt.colorEqual(track.color, "#2FBF8E"))
        compare(toggle.Accessible.role, Accessible.CheckBox)
        compare(toggle.Accessible.name, "Learn from my edits")
        verify(toggle.Accessible.checked)
        compare(toggle.Accessible.description, "On")
        toggle.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(!toggle.checked)
        compare(toggle.Accessible.description, "Off")
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
