import QtQuick
import QtTest
import Murvane

// The main window's content over a shell from the test kit: which screen and page show, what the
// sidebar's clicks and Ctrl+, do, and the status card's dot.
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

    Component {
        id: quitSpy

        SignalSpy {
            signalName: "quitRequested"
        }
    }

    TestCase {
        name: "MainWindowRoot"
        when: windowShown

        function make(options) {
            const shell = mainWindowFixture.createShell(options || {})
            const root = createTemporaryObject(rootComponent, host, {shell: shell})
            verify(root !== null)
            return root
        }

        function opened(options) {
            const root = make(options)
            root.shell.open()
            tryVerify(() => root.shell.route !== "loading", 5000)
            return root
        }

        function named(root, name) {
            const item = findChild(root, name)
            verify(item !== null, name + " is shown")
            return item
        }

        function test_progressIndicatorUntilTheRouteIsChosen() {
            const root = make({})
            named(root, "loadingScreen")
            root.shell.open()
            tryVerify(() => findChild(root, "sidebarWindow") !== null, 5000)
            verify(findChild(root, "loadingScreen") === null)
            named(root, "homePage")
            verify(named(root, "nav-home").selected)
        }

        function test_welcomeAndPermissionsScreens_data() {
            return [
                {tag: "signed out", options: {signedIn: false}, screen: "welcomeScreen"},
                {tag: "a permission missing", options: {allGranted: false}, screen: "permissionsScreen"},
            ]
        }

        function test_welcomeAndPermissionsScreens(data) {
            const root = opened(data.options)
            named(root, data.screen)
            verify(findChild(root, "sidebar") === null)
        }

        function test_rowsSwitchThePage_data() {
            return [
                {tag: "history", row: "nav-history", page: "historyPage"},
                {tag: "dictionary", row: "nav-dictionary", page: "dictionaryPage"},
                {tag: "settings", row: "nav-settings", page: "settingsPage"},
            ]
        }

        function test_rowsSwitchThePage(data) {
            const root = opened({})
            const row = named(root, data.row)
            mouseClick(row)
            named(root, data.page)
            verify(row.selected)
            verify(!named(root, "nav-home").selected)
        }

        function test_accountRowOpensTheAccountPage() {
            const root = opened({})
            mouseClick(named(root, "accountRow"))
            named(root, "accountPage")
            verify(!named(root, "nav-home").selected)
            compare(named(root, "accountRow").Accessible.selected, true)
            // The current section's row closes the account page.
            mouseClick(named(root, "nav-home"))
            named(root, "homePage")
            verify(named(root, "nav-home").selected)
        }

        function test_ctrlCommaOpensSettings() {
            const root = opened({})
            root.forceActiveFocus()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            named(root, "settingsPage")
        }

        // A build that cannot sign in never shows the welcome card: it opens on the pages, and its
        // account page says why there is no sign-in and offers none.
        function test_noWelcomeCardWithoutAnAccountService() {
            const root = opened({signedIn: false, accountService: false})
            named(root, "sidebarWindow")
            verify(findChild(root, "welcomeScreen") === null)
            mouseClick(named(root, "accountRow"))
            named(root, "accountPage")
            verify(!named(root, "accountAction").visible)
            verify(findChild(root, "welcomeScreen") === null)
        }

        // A card taller than the window (larger fonts, a notice under the buttons) scrolls, with
        // room at both ends, down to its last control.
        function test_welcomeCardScrollsInASmallWindow() {
            const root = opened({signedIn: false})
            const scroller = named(root, "welcomeScroller")
            const card = named(root, "welcomeCard")
            root.height = card.height - 40
            tryVerify(() => scroller.contentHeight > scroller.height)
            verify(card.y >= 24 && scroller.contentHeight - card.y - card.height >= 24)
            scroller.contentY = scroller.contentHeight - scroller.height
            const apple = named(root, "continueWith-apple")
            const bottom = apple.mapToItem(scroller, 0, apple.height).y
            verify(bottom <= scroller.height - 24, "the last control stands clear of the edge: " + bottom)
            root.height = 640
        }

        // Ctrl+Q on every screen, and the sidebar's button, ask for the one quit.
        function test_quitFromTheWindow_data() {
            return [
                {tag: "pages", options: {}, screen: "sidebarWindow"},
                {tag: "welcome card", options: {signedIn: false}, screen: "welcomeScreen"},
                {tag: "permissions", options: {allGranted: false}, screen: "permissionsScreen"},
            ]
        }

        function test_quitFromTheWindow(data) {
            const root = opened(data.options)
            named(root, data.screen)
            const quits = createTemporaryObject(quitSpy, host, {target: root.shell})
            keyClick(Qt.Key_Q, Qt.ControlModifier)
            compare(quits.count, 1)
            if (data.screen !== "sidebarWindow")
                return
            const button = named(root, "quitButton")
            compare(button.Accessible.name, "Quit Murvane")
            mouseClick(button)
            compare(quits.count, 2)
        }

        function test_appearanceToggleFlipsTheTheme() {
            const root = opened({})
            mainWindowFixture.setDesktopDark(false)
            compare(MRVTheme.dark, false)
            const toggle = named(root, "appearanceToggle")
            compare(toggle.Accessible.name, "Switch to dark mode")
            mouseClick(toggle)
            compare(mainWindowFixture.storedAppearance(), "dark")
            compare(MRVTheme.dark, true)
            compare(toggle.Accessible.name, "Switch to light mode")
            mouseClick(toggle)
            compare(mainWindowFixture.storedAppearance(), "light")
            compare(MRVTheme.dark, false)
        }

        function test_statusCard() {
            const root = opened({})
            const dot = named(root, "statusDot")
            compare(named(root, "statusWord").text, "Ready")
            compare(named(root, "statusHint").text, "Hold left Alt to dictate")
            compare(dot.color, MRVTheme.good)
            mainWindowFixture.setDictationState("processing")
            compare(named(root, "statusWord").text, "Transcribing…")
            compare(dot.color, MRVTheme.muted)
            mainWindowFixture.setPaused(true)
            compare(named(root, "statusWord").text, "Paused")
            compare(dot.opacity, 1.0)
        }

        function test_listeningDotBlinksUnlessMotionIsReduced() {
            const root = opened({})
            const dot = named(root, "statusDot")
            mainWindowFixture.setDictationState("recording")
            compare(named(root, "statusWord").text, "Listening…")
            compare(dot.color, MRVTheme.bad)
            tryVerify(() => dot.opacity < 1.0, 1500)
            tryVerify(() => dot.opacity === 1.0, 1500)
            mainWindowFixture.setReduceMotion(true)
            compare(dot.opacity, 1.0)
            wait(600)
            compare(dot.opacity, 1.0)
            mainWindowFixture.setReduceMotion(false)
        }

        function test_controlsHaveAccessibleNames() {
            const root = opened({})
            const names = ["nav-home", "nav-history", "nav-dictionary", "nav-settings", "accountRow",
                           "appearanceToggle", "quitButton", "statusCard"]
            for (const name of names) {
                const item = named(root, name)
                verify(item.Accessible.name.length > 0, name + " has an accessible name")
            }
            compare(named(root, "nav-history").Accessible.name, "History")
            compare(named(root, "accountRow").Accessible.name, "ada.lovelace, Signed in. Opens Account")
        }
    }
}
