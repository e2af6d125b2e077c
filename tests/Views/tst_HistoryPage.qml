import QtQuick
import QtTest
import Murvane

// The history page and its rows over a shell from the test kit: the row's keys, Copy, Delete and
// the clear-all confirmation, and the home page's recent list; an open edit outlives its page.
Item {
    id: host

    width: 960
    height: 640

    Component {
        id: rootComponent

        MainWindowRoot {
            width: 960
            height: 640
        }
    }

    // Another application's window, for taking the focus away from this one.
    Component {
        id: otherApplication

        Window {
            width: 200
            height: 100
            visible: true
        }
    }

    TestCase {
        name: "HistoryPage"
        when: windowShown

        // The page with the given dictations, oldest first (so the last is the top row).
        function opened(texts, section) {
            const shell = mainWindowFixture.createShell({section: section || "history"})
            for (const text of texts)
                mainWindowFixture.addHistory(text)
            const root = createTemporaryObject(rootComponent, host, {shell: shell})
            verify(root !== null)
            root.shell.open()
            tryVerify(() => findChild(root, section === "home" ? "homePage" : "historyPage") !== null, 5000)
            waitForRendering(root)
            return root
        }

        // The next test starts with the window in front, whatever the last one left.
        function cleanup() {
            host.Window.window.requestActivate()
            tryVerify(() => host.Window.window.active, 3000)
        }

        function named(root, name) {
            const item = findChild(root, name)
            verify(item !== null, name + " is shown")
            return item
        }

        // The top row's text field.
        function topField(root) {
            const field = named(root, "rowText")
            tryVerify(() => field.visible)
            return field
        }

        function edit(field, keys) {
            mouseClick(field, field.width - 2, 4)
            verify(field.activeFocus)
            field.cursorPosition = field.length
            for (const key of keys)
                keyClick(key)
        }

        // Return and Escape end the edit and leave the focus on the row, with its ring: Tab goes on
        // into the row, Shift+Tab to the control before it.
        function test_returnCommitsAndEscapeRestores_data() {
            return [
                {tag: "Return stores the change", keys: [Qt.Key_Exclam, Qt.Key_Return], stored: "Hello world!"},
                {tag: "Escape restores", keys: [Qt.Key_Exclam, Qt.Key_Escape], stored: "Hello world"},
                {tag: "blanks only added", keys: [Qt.Key_Space, Qt.Key_Space, Qt.Key_Return], stored: "Hello world"},
                {tag: "Return on Home", section: "home", keys: [Qt.Key_Exclam, Qt.Key_Return], stored: "Hello world!"},
                {tag: "Escape on Home", section: "home", keys: [Qt.Key_Exclam, Qt.Key_Escape], stored: "Hello world"},
            ]
        }
        function test_returnCommitsAndEscapeRestores(data) {
            const root = opened(["Hello world"], data.section)
            const field = topField(root)
            edit(field, data.keys)
            verify(!field.activeFocus)
            compare(mainWindowFixture.historyTexts(), [data.stored])
            compare(field.text, data.stored)

            const row = named(root, "cueRow")
            verify(row.activeFocus, "the row keeps the focus")
            verify(named(row, "rowFocusRing").visible)
            keyClick(Qt.Key_Tab)
            verify(field.activeFocus, "Tab goes on from the row")
            keyClick(Qt.Key_Tab)
            verify(named(row, "copyButton").activeFocus)
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(row.activeFocus)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(!row.activeFocus && !field.activeFocus && host.Window.activeFocusItem.activeFocusOnTab,
                   "Shift+Tab goes to a control before the row")
            keyClick(Qt.Key_Tab)
            verify(field.activeFocus, "and Tab comes back to the row")
            compare(mainWindowFixture.historyTexts(), [data.stored])
        }

        // The page goes before the field could notice that it lost the focus (or, with another
        // application in front, with no focus to lose): the edit is stored first.
        function test_openEditIsStoredWhenThePageGoes_data() {
            return [
                {tag: "History, Ctrl+,", section: "history", how: "Ctrl+,", next: "settingsPage"},
                {tag: "Home, Ctrl+,", section: "home", how: "Ctrl+,", next: "settingsPage"},
                {tag: "History, Settings… from the tray with another application in front",
                 section: "history", how: "tray", next: "settingsPage"},
                {tag: "Home, Settings… from the tray with another application in front",
                 section: "home", how: "tray", next: "settingsPage"},
                {tag: "History, the screen changes", section: "history", how: "screen", next: "welcomeScreen"},
            ]
        }
        function test_openEditIsStoredWhenThePageGoes(data) {
            const root = opened(["Hello world"], data.section)
            edit(topField(root), [Qt.Key_Exclam])
            if (data.how === "Ctrl+,") {
                keyClick(Qt.Key_Comma, Qt.ControlModifier)
            } else if (data.how === "tray") {
                const other = createTemporaryObject(otherApplication, null)
                other.requestActivate()
                tryVerify(() => !host.Window.window.active, 3000, "another window has the focus")
                compare(mainWindowFixture.historyTexts(), ["Hello world"], "the edit stays open meanwhile")
                root.shell.router.selection = "settings"
            } else {
                root.shell.showWelcome()
            }
            tryVerify(() => findChild(root, data.next) !== null)
            compare(mainWindowFixture.historyTexts(), ["Hello world!"])
        }

        // The dictation rows built, top to bottom.
        function cueRows(root) {
            const found = []
            const items = [root]
            while (items.length > 0) {
                const item = items.pop()
                if (item.objectName === "cueRow" && item.visible)
                    found.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    items.push(item.children[i])
            }
            return found.sort((a, b) => a.mapToItem(root, 0, 0).y - b.mapToItem(root, 0, 0).y)
        }

        function focusedRowText() {
            const item = host.Window.activeFocusItem
            return item && item.objectName === "cueRow" ? item.entryText : null
        }

        // Home shows the twenty newest: a take pushes out the row being edited, and the edit is
        // stored on its entry; the focus goes to the row now last, and Tab on into it.
        function test_editOfHomesLastRowOutlivesANewTake() {
            const texts = []
            for (let i = 0; i < 20; ++i)
                texts.push("Note " + i)
            const root = opened(texts, "home")
            const rows = cueRows(root)
            compare(rows.length, 20)
            compare(rows[19].entryText, "Note 0")
            const field = named(rows[19], "rowText")
            field.forceActiveFocus(Qt.TabFocusReason)
            field.cursorPosition = field.length
            keyClick(Qt.Key_Exclam)

            mainWindowFixture.addHistory("A new take")
            compare(mainWindowFixture.historyTexts().length, 21)
            compare(mainWindowFixture.historyTexts()[20], "Note 0!")
            compare(cueRows(root).length, 20)
            tryVerify(() => focusedRowText() === "Note 1", 3000, "the row now last has the focus")
            keyClick(Qt.Key_Tab)
            verify(named(cueRows(root)[19], "rowText").activeFocus)
            compare(mainWindowFixture.historyTexts()[19], "Note 1")
        }

        // A row that leaves the search's result with the focus in it (its edit no longer matches,
        // or Delete from the keyboard) hands the focus to the row that took its place, the one
        // before it when it was the last, or the search field when none is left.
        function test_focusStaysInTheSearchResult_data() {
            return [
                {tag: "Return, a row below takes its place", query: "apple", row: "Apple two", next: "Apple one"},
                {tag: "Return on the last row", query: "apple", row: "Apple one", next: "Apple two"},
                {tag: "Return on the only row", query: "banana", row: "Banana", next: null},
                {tag: "Delete, a row below takes its place", query: "apple", row: "Apple two", next: "Apple one",
                 remove: true},
                {tag: "Delete on the only row", query: "banana", row: "Banana", next: null, remove: true},
            ]
        }
        function test_focusStaysInTheSearchResult(data) {
            const root = opened(["Apple one", "Banana", "Apple two"])
            named(root, "searchText").text = data.query
            tryVerify(() => cueRows(root).length === (data.query === "apple" ? 2 : 1))
            const row = cueRows(root).find(cue => cue.entryText === data.row)
            if (data.remove) {
                named(row, "deleteButton").forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
            } else {
                const field = named(row, "rowText")
                field.forceActiveFocus(Qt.TabFocusReason)
                field.selectAll()
                for (const key of "Pear")
                    keyClick(key)
                keyClick(Qt.Key_Return)
                verify(mainWindowFixture.historyTexts().indexOf("Pear") >= 0)
            }
            tryVerify(() => cueRows(root).every(cue => cue.entryText !== data.row))
            if (data.next === null) {
                tryVerify(() => named(root, "searchText").activeFocus, 3000, "the search field has the focus")
                return
            }
            tryVerify(() => focusedRowText() === data.next, 3000, data.next + " has the focus")
            const next = host.Window.activeFocusItem
            verify(named(next, "rowFocusRing").visible)
            keyClick(Qt.Key_Tab)
            verify(named(next, "rowText").activeFocus, "Tab goes on into that row")
        }

        function test_emptiedRowIsRestored() {
            const root = opened(["Hello world"])
            const field = topField(root)
            edit(field, [])
            field.selectAll()
            keyClick(Qt.Key_Delete)
            compare(field.text, "")
            keyClick(Qt.Key_Return)
            compare(mainWindowFixture.historyTexts(), ["Hello world"])
            compare(field.text, "Hello world")
        }

        function test_focusLeavingCommits() {
            const root = opened(["Hello world"])
            const field = topField(root)
            edit(field, [Qt.Key_Period])
            named(root, "searchText").forceActiveFocus()
            verify(!field.activeFocus)
            compare(mainWindowFixture.historyTexts(), ["Hello world."])
        }

        // A new dictation above a row being edited leaves the edit where it was.
        function test_newDictationKeepsAnEditInProgress() {
            const root = opened(["Being edited"])
            const field = topField(root)
            edit(field, [Qt.Key_X])
            mainWindowFixture.addHistory("Fresh")
            verify(field.activeFocus)
            compare(field.text, "Being editedx")
            keyClick(Qt.Key_Return)
            compare(mainWindowFixture.historyTexts(), ["Fresh", "Being editedx"])
        }

        function test_copyAndDelete() {
            const root = opened(["First one", "Second one"])
            mouseMove(topField(root))
            const copy = named(root, "copyButton")
            tryVerify(() => copy.opacity === 1)
            mouseClick(copy)
            compare(mainWindowFixture.clipboardText(), "Second one")
            mouseClick(named(root, "deleteButton"))
            compare(mainWindowFixture.historyTexts(), ["First one"])
        }

        // The transcript as heard: collapsed at first, expanded by its toggle; Copy still copies the
        // cleaned text.
        function test_heardToggleAndCopy() {
            const shell = mainWindowFixture.createShell({section: "history"})
            mainWindowFixture.addHistory("Cleaned text.", "uh cleaned text")
            const root = createTemporaryObject(rootComponent, host, {shell: shell})
            root.shell.open()
            tryVerify(() => findChild(root, "rawToggle") !== null, 5000)
            const toggle = named(root, "rawToggle")
            tryVerify(() => toggle.visible)
            compare(toggle.text, "Heard")
            verify(!named(root, "rawText").visible)
            mouseClick(toggle)
            compare(toggle.text, "Hide original")
            verify(named(root, "rawText").visible)
            compare(named(root, "rawText").text, "uh cleaned text")
            mouseMove(topField(root))
            mouseClick(named(root, "copyButton"))
            compare(mainWindowFixture.clipboardText(), "Cleaned text.")
        }

        function test_clearAllAsksFirst() {
            const root = opened(["One", "Two"])
            const clear = named(root, "clearAllButton")
            verify(clear.enabled)
            mouseClick(clear)
            const dialog = named(root.Window.window.contentItem, "confirmClear")
            tryVerify(() => dialog.opened)
            // Return's button shows its ring from the start, also when a click opened the card.
            const cancel = named(dialog.contentItem, "cancelClearButton")
            verify(cancel.activeFocus)
            verify(named(cancel, "focusRing").visible)
            verify(!named(named(dialog.contentItem, "deleteAllButton"), "focusRing").visible)
            mouseClick(cancel)
            tryVerify(() => !dialog.visible)
            compare(mainWindowFixture.historyTexts(), ["Two", "One"])

            mouseClick(clear)
            tryVerify(() => dialog.opened)
            mouseClick(findChild(dialog.contentItem, "deleteAllButton"))
            tryVerify(() => !dialog.visible)
            compare(mainWindowFixture.historyTexts(), [])
            verify(!clear.enabled)
            compare(clear.opacity, 0.5)
            compare(named(root, "historyEmptyLine").text, "Your dictations will appear here.")
        }

        // The wave and the cursor move only while motion is allowed and dictation is not paused.
        function test_homeAnimationsFollowMotionAndPause() {
            const root = opened(["Hello world"], "home")
            const wave = named(root, "heroWaveMotion")
            verify(wave.ticking)
            mainWindowFixture.setDictationState("recording")
            tryVerify(() => named(root, "heroCursorBlink").active)
            mainWindowFixture.setReduceMotion(true)
            verify(!wave.ticking)
            verify(!named(root, "heroCursorBlink").active)
            mainWindowFixture.setReduceMotion(false)
            verify(wave.ticking)
            mainWindowFixture.setPaused(true)
            compare(named(root, "heroEyebrow").text, "PAUSED")
            verify(!wave.ticking)
            verify(!named(root, "heroCursor").visible)
            mainWindowFixture.setPaused(false)
            mainWindowFixture.setDictationState("idle")
        }

        // Out of sight nothing moves: the wave's clock stops while the window is minimized or
        // hidden (it once ticked 30 times a second behind a minimized window) and runs again
        // when it shows.
        function test_homeWaveStopsOutOfSight() {
            const root = opened(["Hello world"], "home")
            const wave = named(root, "heroWaveMotion")
            const window = host.Window.window
            verify(wave.ticking)
            window.showMinimized()
            tryVerify(() => !wave.ticking)
            window.showNormal()
            tryVerify(() => wave.ticking)
            window.hide()
            tryVerify(() => !wave.ticking)
            window.show()
            tryVerify(() => wave.ticking)
        }

        function test_homeRecentRowsEditInPlace() {
            const root = opened(["Hello world"], "home")
            verify(named(root, "wordsChart").visible)
            const field = topField(root)
            edit(field, [Qt.Key_Exclam, Qt.Key_Return])
            compare(mainWindowFixture.historyTexts(), ["Hello world!"])
            verify(findChild(root, "rawToggle") === null || !findChild(root, "rawToggle").visible)
        }
    }
}
