import QtQuick
import QtTest
import Murvane

// The settings page and the permissions screen inside the main window's content: the requested
// group scrolls to the top and is reported once; the permissions screen moves on by itself.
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

    SignalSpy {
        id: groupSpy
        signalName: "settingsGroupChanged"
    }

    TestCase {
        name: "SettingsPage"
        when: windowShown

        function opened(options) {
            const shell = mainWindowFixture.createShell(options)
            const root = createTemporaryObject(rootComponent, host, {shell: shell})
            verify(root !== null)
            root.shell.open()
            tryVerify(() => root.shell.route !== "loading", 5000)
            return root
        }

        function named(root, name) {
            const item = findChild(root, name)
            verify(item !== null, name + " is shown")
            return item
        }

        function test_requestedGroupScrollsToTheTopOnce_data() {
            return [
                {tag: "from another page", section: "dictionary", reduceMotion: false},
                {tag: "while shown", section: "settings", reduceMotion: false},
                {tag: "without motion", section: "dictionary", reduceMotion: true},
            ]
        }

        function test_requestedGroupScrollsToTheTopOnce(data) {
            const root = opened({section: data.section})
            mainWindowFixture.setReduceMotion(data.reduceMotion)
            if (data.section === "settings") {
                const scroll = named(root, "settingsScroll")
                tryVerify(() => scroll.contentHeight > scroll.height)
                compare(scroll.contentY, 0)
            }
            groupSpy.target = root.shell
            groupSpy.clear()

            root.shell.showCleanup()
            tryCompare(root.shell, "settingsGroup", "")
            compare(groupSpy.count, 2) // asked, then reported scrolled
            const scroll = named(root, "settingsScroll")
            const title = named(root, "section_writing")
            tryVerify(() => Math.abs(title.mapToItem(scroll, 0, 0).y) < 1, 2000, "the group's title is at the top")
            wait(50)
            compare(groupSpy.count, 2)
        }

        function test_permissionsGroupIsShownForThePermissionsSection() {
            const root = opened({section: "permissions"})
            const scroll = named(root, "settingsScroll")
            const title = named(root, "section_permissions")
            // As far as the page goes: at the top, or the page scrolled to its end.
            tryVerify(() => scroll.contentY > 0 && (Math.abs(title.mapToItem(scroll, 0, 0).y) < 1
                                                     || Math.abs(scroll.contentY + scroll.height - scroll.contentHeight) < 1), 2000)
        }

        function test_permissionsScreenMovesOnOnceAllAreGranted() {
            const root = opened({allGranted: false})
            named(root, "permissionsScreen")
            verify(!named(root, "startDictatingButton").visible)
            mainWindowFixture.setAllGranted(true)
            // The next poll (within a second) sees it and the window moves on by itself.
            tryVerify(() => findChild(root, "sidebarWindow") !== null, 3000)
            compare(root.shell.route, "home")
        }

        function test_finishLaterLeavesWithPermissionsMissing() {
            const root = opened({allGranted: false})
            mouseClick(named(root, "finishLaterButton"))
            tryVerify(() => findChild(root, "sidebarWindow") !== null)
            compare(root.shell.permissions.allGranted, false)
        }

        // The menus are filled from their models when opened; choosing an entry stores it.
        function test_languageMenuChoosesALanguage() {
            const root = opened({section: "settings"})
            const select = named(root, "languageMenu")
            compare(select.Accessible.name, "Language")
            compare(select.label, "Auto → English")
            mouseClick(select)
            tryVerify(() => select.menu.opened)
            tryCompare(select.menu, "count", 102)
            tryVerify(() => select.menu.height > 100, 2000, "the open menu shows its entries")
            const german = select.menu.itemAt(select.entries.findIndex(entry => entry.value === "de"))
            compare(german.text, "German")
            german.triggered()
            tryCompare(select, "label", "German")
            compare(root.shell.appState.preferences.dictationLanguage, "de")
        }

        function test_notesKeepTheirLimitAndCursor() {
            const root = opened({section: "settings"})
            const area = named(root, "notesArea")
            const page = named(root, "settingsPage")
            area.text = "x".repeat(999)
            area.cursorPosition = 10
            area.insert(10, "ab")
            compare(page.model.notes.length, 1000)
            compare(area.text.length, 1000)
            compare(area.cursorPosition, 12)
        }
    }
}
