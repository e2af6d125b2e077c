import QtQuick
import QtTest
import Murvane

// Every screen of the main window by keyboard alone, at the window's smallest size: Tab and
// Shift+Tab reach every control, each in view when it has the focus, and no text gains a tab
// character; dialogs and menus give the focus back; a row edit outlives a switch to another
// application.
Item {
    id: host

    width: 760
    height: 520

    Component {
        id: rootComponent

        MainWindowRoot {
            width: 760
            height: 520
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
        name: "Keyboard"
        when: windowShown

        function opened(options, texts) {
            const shell = mainWindowFixture.createShell(options)
            for (const text of texts || [])
                mainWindowFixture.addHistory(text, "uh " + text)
            const root = createTemporaryObject(rootComponent, host, {shell: shell})
            verify(root !== null)
            root.shell.open()
            tryVerify(() => root.shell.route !== "loading", 5000)
            waitForRendering(root)
            return root
        }

        function named(item, name) {
            const found = findChild(item, name)
            verify(found !== null, name + " is shown")
            return found
        }

        function focused() {
            return host.Window.activeFocusItem
        }

        function shown(item) {
            for (let up = item; up; up = up.parent) {
                if (!up.visible || up.opacity === 0 && up !== item && !up.activeFocus)
                    return up.visible
            }
            return true
        }

        // The controls a Tab stops at, in the tree under `item`.
        function tabStops(item, into) {
            if (!item.visible)
                return into
            if (item.activeFocusOnTab && item.enabled)
                into.push(item)
            for (let i = 0; i < item.children.length; ++i)
                tabStops(item.children[i], into)
            return into
        }

        function describe(item) {
            return String(item) + " " + (item.objectName || item.text || item.Accessible.name || "")
        }

        // As much of the control as fits is inside the window and inside every clipping parent.
        function verifyInView(item) {
            let rect = item.mapToItem(null, 0, 0, item.width, item.height)
            const bounds = [Qt.rect(0, 0, host.width, host.height)]
            for (let up = item.parent; up; up = up.parent) {
                if (up.clip)
                    bounds.push(up.mapToItem(null, 0, 0, up.width, up.height))
            }
            for (const bound of bounds) {
                const top = Math.max(rect.y, bound.y)
                const bottom = Math.min(rect.y + rect.height, bound.y + bound.height)
                const left = Math.max(rect.x, bound.x)
                const right = Math.min(rect.x + rect.width, bound.x + bound.width)
                verify(bottom - top >= Math.min(rect.height, bound.height) - 1
                       && right - left >= Math.min(rect.width, bound.width) - 1,
                       describe(item) + " is in view when it has the focus")
            }
        }

        // Presses the key until the focus comes back to where it started; the controls passed.
        function walk(start, key) {
            start.forceActiveFocus(Qt.TabFocusReason)
            const passed = [start]
            for (let i = 0; i < 200; ++i) {
                if (key === Qt.Key_Backtab)
                    keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
                else
                    keyClick(Qt.Key_Tab)
                const item = focused()
                verify(item !== null, "the focus stays in the window")
                if (item === start)
                    return passed
                waitForRendering(host)
                verifyInView(item)
                passed.push(item)
            }
            fail("Tab never came back to " + describe(start))
        }

        function texts(root) {
            const notes = findChild(root, "notesArea")
            return {history: mainWindowFixture.historyTexts(), notes: notes ? notes.text : ""}
        }

        function test_tabReachesEveryControl_data() {
            const today = ["Send Alex the slides before lunch.", "Book the room for Thursday.",
                           "Call the bank about the card."]
            return [
                {tag: "home", options: {section: "home"}, texts: today, page: "homePage"},
                {tag: "history", options: {section: "history"}, texts: today, page: "historyPage"},
                {tag: "dictionary", options: {section: "dictionary"}, texts: [], page: "dictionaryPage"},
                {tag: "settings", options: {section: "settings"}, texts: [], page: "settingsPage"},
                {tag: "permissions screen", options: {allGranted: false}, texts: [], page: "permissionsScreen"},
                {tag: "welcome card", options: {signedIn: false}, texts: [],
                 page: "welcomeScreen", stops: ["emailField", "passwordField",
                                                "continueWith-google", "continueWith-apple"]},
            ]
        }

        function test_tabReachesEveryControl(data) {
            const root = opened(data.options, data.texts)
            const page = named(root, data.page)
            waitForRendering(page)
            const before = texts(root)
            const stops = tabStops(root, [])
            verify(stops.length > 0)

            const forward = walk(stops[0], Qt.Key_Tab)
            const backward = walk(stops[0], Qt.Key_Backtab)
            compare(backward.slice(1).reverse().map(describe), forward.slice(1).map(describe),
                    "Shift+Tab passes the same controls backwards")
            // Rows made while walking count too.
            for (const stop of tabStops(root, []))
                verify(forward.indexOf(stop) >= 0, describe(stop) + " is reached by Tab")
            for (const name of data.stops || [])
                verify(forward.indexOf(named(root, name)) >= 0, name + " is reached by Tab")
            compare(texts(root), before, "no text gained a tab character")
        }

        // Tab out of a dictation stores its edit, as Return does; Shift+Tab back and out again
        // types nothing.
        function test_tabStoresARowEditAndTypesNothing() {
            const root = opened({section: "history"}, ["Send Alex the slides before lunch."])
            const field = named(root, "rowText")
            mouseClick(field, 40, 4)
            verify(field.activeFocus)
            field.cursorPosition = field.length
            keyClick(Qt.Key_Exclam)
            keyClick(Qt.Key_Tab)
            verify(!field.activeFocus)
            compare(mainWindowFixture.historyTexts(), ["Send Alex the slides before lunch.!"])
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(field.activeFocus)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            compare(mainWindowFixture.historyTexts(), ["Send Alex the slides before lunch.!"])
            compare(field.text, "Send Alex the slides before lunch.!")
        }

        // Switching to another application leaves the edit open: nothing is stored, and Escape
        // still brings the stored text back once the window has the focus again.
        function test_anotherApplicationKeepsTheEditOpen() {
            const root = opened({section: "history"}, ["Hello world"])
            const field = named(root, "rowText")
            mouseClick(field, 20, 4)
            field.cursorPosition = field.length
            keyClick(Qt.Key_Exclam)
            const other = createTemporaryObject(otherApplication, null)
            other.requestActivate()
            tryVerify(() => !host.Window.window.active, 3000, "another window has the focus")
            verify(!field.activeFocus)
            compare(mainWindowFixture.historyTexts(), ["Hello world"])

            host.Window.window.requestActivate()
            tryVerify(() => field.activeFocus, 3000, "the edit has the focus again")
            compare(field.text, "Hello world!")
            keyClick(Qt.Key_Escape)
            compare(mainWindowFixture.historyTexts(), ["Hello world"])
            compare(field.text, "Hello world")
        }

        // A tap where an unhovered row's Delete sits goes through it; shown (hover or focus), it
        // works.
        function test_hiddenRowButtonsTakeNoPress() {
            const root = opened({section: "history"}, ["Keep me"])
            const remove = named(root, "deleteButton")
            verify(remove.opacity === 0 || remove.parent.opacity === 0)
            const at = remove.mapToItem(host, remove.width / 2, remove.height / 2)
            touchEvent(host).press(0, host, at.x, at.y).commit()
            touchEvent(host).release(0, host, at.x, at.y).commit()
            wait(50)
            compare(mainWindowFixture.historyTexts(), ["Keep me"])

            remove.forceActiveFocus(Qt.TabFocusReason)
            compare(remove.parent.opacity, 1)
            keyClick(Qt.Key_Space)
            compare(mainWindowFixture.historyTexts(), [])
        }

        function test_permissionsScreenOpensWithAFocusedControl() {
            const root = opened({allGranted: false})
            named(root, "permissionsScreen")
            tryVerify(() => focused() !== null && focused().activeFocusOnTab, 2000, "a control has the focus")
            const opener = focused()
            compare(opener.objectName, "openSettingsButton")
            keyClick(Qt.Key_Return)
            const explanation = named(root.Window.window.contentItem, "permissionExplanation")
            tryVerify(() => explanation.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !explanation.visible)
            compare(focused(), opener, "Escape gives the focus back to the button that opened it")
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

        function test_clearAllDialogIsACard_data() {
            return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
        }

        function test_clearAllDialogIsACard(data) {
            const root = opened({section: "history"}, ["One", "Two"])
            mainWindowFixture.setDesktopDark(data.dark)
            tryCompare(MRVTheme, "dark", data.dark)
            const clear = named(root, "clearAllButton")
            clear.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            const dialog = named(root.Window.window.contentItem, "confirmClear")
            tryVerify(() => dialog.opened)
            const card = dialog.background
            verify(card.height > 100, "the card has a height")
            verify(named(named(dialog.contentItem, "cancelClearButton"), "focusRing").visible,
                   "Cancel, which Return presses, shows its ring from the start")
            for (const name of ["confirmTitle", "confirmMessage", "cancelClearButton", "deleteAllButton"]) {
                const part = named(dialog.contentItem, name)
                const rect = part.mapToItem(card, 0, 0, part.width, part.height)
                verify(rect.y >= 0 && rect.y + rect.height <= card.height && rect.x >= 0
                       && rect.x + rect.width <= card.width, name + " lies on the card")
            }
            verify(contrast(named(dialog.contentItem, "confirmTitle").color, card.color) >= 4.5)
            verify(contrast(named(dialog.contentItem, "confirmMessage").color, card.color) >= 4.5)
            const deleteAll = named(dialog.contentItem, "deleteAllButton").contentItem
            compare(deleteAll.color, MRVTheme.bad)
            verify(contrast(findChild(deleteAll, "pillText").color, deleteAll.color) >= 4.5)

            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            compare(focused(), clear, "Escape gives the focus back to Clear all")
            compare(mainWindowFixture.historyTexts(), ["Two", "One"])
            mainWindowFixture.setDesktopDark(false)
        }

        // The language menu lists a hundred languages: it opens beside its button without covering
        // it, its separator takes no arrow-key stop, and Escape gives the focus back.
        function test_languageMenuLeavesItsButtonFree() {
            const root = opened({section: "settings"})
            const select = named(root, "languageMenu")
            select.forceActiveFocus(Qt.TabFocusReason)
            waitForRendering(root)
            keyClick(Qt.Key_Return)
            const menu = select.menu
            tryVerify(() => menu.opened && menu.count > 100)
            waitForRendering(root)
            const button = select.mapToItem(null, 0, 0, select.width, select.height)
            const shape = menu.contentItem.mapToItem(null, 0, 0, menu.contentItem.width, menu.contentItem.height)
            verify(shape.y >= button.y + button.height || shape.y + shape.height <= button.y,
                   "the menu lies above or below its button")
            verify(shape.y >= 0 && shape.y + shape.height <= host.height, "the menu fits in the window")

            const separators = select.entries.reduce((found, entry, i) => entry.separator ? found.concat([i]) : found, [])
            verify(separators.length > 0)
            for (let i = 0; i < separators[0] + 3; ++i) {
                keyClick(Qt.Key_Down)
                verify(separators.indexOf(menu.currentIndex) < 0, "the arrows skip the separator")
            }
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible)
            compare(focused(), select)
        }

        // Far down a long history of dictations from one to seven sentences long, Tab from the
        // sidebar lands on the search field, which ends fully in view once the rows above it are
        // built and the list's origin has moved.
        function test_tabFromTheSidebarShowsTheSearchField() {
            const many = []
            for (let i = 0; i < 300; ++i) {
                const sentences = 1 + (i * 5) % 7
                many.push(Array.from({length: sentences}, (_, k) => "Sentence " + (k + 1) + " of dictation " + i + " goes on a while.").join(" "))
            }
            const root = opened({section: "history"}, many)
            const list = named(root, "historyList")
            for (let i = 0; i < 300 && !list.atYEnd; ++i) {
                mouseWheel(list, list.width / 2, list.height / 2, 0, -600)
                wait(10)
            }
            // The rest of the way where the wheel stopped short (a row's own scrolling took it).
            tryVerify(() => !list.moving, 5000)
            list.positionViewAtEnd()
            tryVerify(() => list.contentY - list.originY > 20 * list.height, 5000, "the list is far down")

            const sidebarStops = tabStops(named(root, "sidebar"), [])
            sidebarStops[sidebarStops.length - 1].forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(named(root, "searchText").activeFocus)
            waitForRendering(root)
            wait(100)
            const search = named(root, "historySearch")
            verifyInView(search)
            const rect = search.mapToItem(list, 0, 0, search.width, search.height)
            verify(rect.y >= 0 && rect.y + rect.height <= list.height,
                   "the search field lies inside the list, at " + rect.y + " of " + list.height)
        }

        // A dictation longer than eight lines shows eight whole lines and scrolls inside.
        function test_longDictationShowsWholeLines() {
            const longText = Array.from({length: 30}, (_, i) => "Line " + (i + 1) + " of a long dictation.").join("\n")
            const root = opened({section: "history"}, [longText])
            const field = named(root, "rowText")
            const editor = field.parent.parent
            const line = field.contentHeight / field.lineCount
            compare(Math.round(editor.height / line * 100) / 100, 8)
            mouseClick(field, 20, 4)
            field.cursorPosition = field.length
            tryVerify(() => editor.contentY > 0, 2000, "the end of the text is reachable")
        }

        // On a 2560 px wide window every page's column stays centred at a readable width.
        function test_pagesKeepAReadableMeasure_data() {
            return [{tag: "home", section: "home", column: "heroPanel"},
                    {tag: "history", section: "history", column: "pageTitle"},
                    {tag: "dictionary", section: "dictionary", column: "pageTitle"},
                    {tag: "settings", section: "settings", column: "pageTitle"}]
        }

        function test_pagesKeepAReadableMeasure(data) {
            const root = opened({section: data.section}, ["Hello world"])
            root.width = 2560
            root.height = 1440
            waitForRendering(root)
            const detail = named(root, "detail")
            const marked = named(root, data.column)
            // A page title stands in its header, which spans the column.
            const column = data.column === "pageTitle" ? marked.parent.parent : marked
            const rect = column.mapToItem(detail, 0, 0, column.width, column.height)
            verify(rect.width <= MRVTheme.pageWidth + 1, "the column is " + rect.width + " px wide")
            verify(Math.abs(rect.x + rect.width / 2 - detail.width / 2) < 2, "the column is centred")
        }
    }
}
