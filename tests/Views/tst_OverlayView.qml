import QtQuick
import QtTest
import Murvane

TestCase {
    name: "OverlayView"
    when: windowShown
    // The views under test are seen: the wave runs only while it is visible.
    visible: true
    width: 400
    height: 200

    Component {
        id: viewComponent
        OverlayView {}
    }

    function makeView(properties) {
        const view = createTemporaryObject(viewComponent, this, properties)
        verify(view)
        return view
    }

    function test_emptyCaptionShowsNoBubble() {
        const view = makeView({ overlayState: OverlayState.OverlayState.recording, level: 0.5, caption: "" })
        const bubble = findChild(view, "captionBubble")
        verify(!bubble.visible)
        compare(view.height, 90)

        view.caption = "Hello"
        tryVerify(() => bubble.visible)
        tryVerify(() => view.height > 90 + 6)
        view.caption = ""
        verify(!bubble.visible)
        tryCompare(view, "height", 90)
    }

    // Take after take the same bubble shows the caption: one made per caption was left behind.
    function test_captionsReuseOneBubble() {
        const view = makeView({ overlayState: OverlayState.OverlayState.recording, caption: "" })
        const text = findChild(view, "captionText")
        verify(text)
        for (let take = 0; take < 3; ++take) {
            view.caption = "take " + take
            tryVerify(() => findChild(view, "captionBubble").visible)
            compare(findChild(view, "captionText"), text)
            compare(text.text, "take " + take)
            view.caption = ""
            verify(!findChild(view, "captionBubble").visible)
        }
    }

    // A caption wider than the bubble shows its end, with the ellipsis in front, on one line.
    function test_longCaptionShowsItsEnd() {
        const caption = "the quick brown fox jumps over the lazy dog and keeps running far past the edge of this bubble END"
        const view = makeView({ overlayState: OverlayState.OverlayState.recording, caption: caption })
        const text = findChild(view, "captionText")
        verify(text)
        tryVerify(() => text.parent.width === 320)
        verify(text.truncated)
        compare(text.elide, Text.ElideLeft)
        compare(text.lineCount, 1)

        const metrics = Qt.createQmlObject("import QtQuick; TextMetrics {}", view)
        metrics.font = text.font
        metrics.elide = text.elide
        metrics.elideWidth = text.width
        metrics.text = caption
        verify(metrics.elidedText.startsWith("…"))
        verify(metrics.elidedText.endsWith("past the edge of this bubble END"))
    }

    // An error is read from its start: in full where three lines hold it, else cut at its end.
    function test_errorCaptionShowsItsStart() {
        const fits = "No sound was recorded. Check in your sound settings that the input device is not muted and that the right microphone is selected."
        const view = makeView({ overlayState: OverlayState.OverlayState.error, caption: fits })
        const text = findChild(view, "captionText")
        tryVerify(() => text.parent.width === 320)
        verify(text.lineCount > 1 && text.lineCount <= 3)
        verify(!text.truncated)
        compare(text.Accessible.role, Accessible.AlertMessage)
        compare(text.Accessible.name, fits)
        // The view, bubble and wave together, fit the panel.
        verify(view.height <= 160)

        view.caption = fits + " " + fits
        tryVerify(() => text.truncated)
        compare(text.elide, Text.ElideRight)
        compare(text.lineCount, 3)
    }

    // Outside text is shown as it is, never as markup.
    function test_captionIsPlainText() {
        const view = makeView({ overlayState: OverlayState.OverlayState.error, caption: "<b>No</b> internet" })
        const text = findChild(view, "captionText")
        compare(text.textFormat, Text.PlainText)
        compare(text.text, "<b>No</b> internet")
    }

    // The wave is drawn and ticks only while it is seen and something happens.
    function test_waveRunsOnlyWhileShownAndBusy() {
        const view = makeView({ overlayState: OverlayState.OverlayState.idle })
        const timeline = findChild(view, "waveTimeline")
        const effect = findChild(view, "waveEffect")
        verify(!timeline.ticking)
        tryVerify(() => !effect.visible)

        view.overlayState = OverlayState.OverlayState.recording
        verify(timeline.ticking)
        verify(effect.visible)
        view.visible = false
        verify(!timeline.ticking)
        view.visible = true
        verify(timeline.ticking)
        view.overlayState = OverlayState.OverlayState.idle
        verify(!timeline.ticking)
    }
}
