import QtQuick
import QtQuick.Controls
import Murvane

// The main window's content: a progress indicator until the opening's start-up task has chosen a
// route, then the welcome screen, the permissions screen or the sidebar window with the page of the
// selected section. The shell model decides; this draws. Pages that are not built yet stand in with
// their title.
Item {
    id: root

    required property MainWindowShell shell

    // The stored appearance (or the desktop's) and Reduce Motion reach every screen through the theme.
    Binding {
        target: MRVTheme
        property: "dark"
        value: root.shell.dark
    }
    Binding {
        target: MRVTheme
        property: "reduceMotion"
        value: root.shell.reduceMotion
    }
    // The window clears to the canvas too: its first frame is drawn before the view comes in.
    Binding {
        target: root.Window.window
        property: "color"
        value: MRVTheme.canvas
        when: root.Window.window !== null
    }

    Shortcut {
        sequences: ["Ctrl+,"]
        onActivated: root.shell.openSettings()
    }
    // On every screen: a desktop without a tray has no other way to quit.
    Shortcut {
        sequences: ["Ctrl+Q"]
        onActivated: root.shell.quit()
    }

    Rectangle {
        anchors.fill: parent
        color: MRVTheme.canvas
    }

    Loader {
        id: screen
        objectName: "screen"
        anchors.fill: parent
        sourceComponent: {
            switch (root.shell.screen) {
            case MainWindowShell.Screen.welcome:
                return welcomeScreen
            case MainWindowShell.Screen.permissions:
                return permissionsScreen
            case MainWindowShell.Screen.sidebar:
                return sidebarWindow
            default:
                return loadingScreen
            }
        }
    }

    Component {
        id: loadingScreen

        Item {
            objectName: "loadingScreen"

            BusyIndicator {
                anchors.centerIn: parent
                width: 28
                height: 28
                running: true
                // The style draws its dots in these roles: the theme's, so it shows in dark too.
                palette.dark: MRVTheme.muted
                palette.windowText: MRVTheme.muted
                palette.text: MRVTheme.muted
                Accessible.name: "Loading"
            }
        }
    }

    Component {
        id: welcomeScreen

        WelcomeView {
            objectName: "welcomeScreen"
            shell: root.shell
        }
    }

    Component {
        id: permissionsScreen

        PermissionsScreen {
            objectName: "permissionsScreen"
            shell: root.shell
        }
    }

    Component {
        id: sidebarWindow

        Item {
            objectName: "sidebarWindow"

            CaptionsSidebar {
                id: sidebar
                objectName: "sidebar"
                height: parent.height
                model: root.shell.sidebar
            }

            Loader {
                id: detail
                objectName: "detail"
                anchors.left: sidebar.right
                anchors.right: parent.right
                height: parent.height
                sourceComponent: {
                    switch (root.shell.page) {
                    case MainWindowShell.Page.account:
                        return accountPage
                    case MainWindowShell.Page.home:
                        return homePage
                    case MainWindowShell.Page.history:
                        return historyPage
                    case MainWindowShell.Page.dictionary:
                        return dictionaryPage
                    default:
                        return settingsPage
                    }
                }
            }
        }
    }

    Component {
        id: accountPage
        CaptionsAccountView { objectName: "accountPage"; shell: root.shell }
    }
    Component {
        id: homePage
        HomePage { objectName: "homePage"; appState: root.shell.appState; shell: root.shell }
    }
    Component {
        id: historyPage
        HistoryPage { objectName: "historyPage"; appState: root.shell.appState; shell: root.shell }
    }
    Component {
        id: dictionaryPage
        CaptionsDictionaryView {
            objectName: "dictionaryPage"
            appState: root.shell.appState
            onOpenCleanupSetting: root.shell.showCleanup()
        }
    }
    Component {
        id: settingsPage
        SettingsPage { shell: root.shell }
    }
}
