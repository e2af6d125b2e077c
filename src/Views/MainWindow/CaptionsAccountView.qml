import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murvane

// CaptionsAccountView { shell }: the account page: who is signed in, and "Sign out" (or "Sign in…",
// which only goes to the welcome screen). Either way the page ends in the welcome screen. A build
// that cannot sign in shows no control while nobody is signed in.
Item {
    id: page

    required property MainWindowShell shell

    AccountController {
        id: account
        shell: page.shell
        onSignedOut: page.shell.showWelcome()
    }

    KeepFocusInView {
        flickable: scroll.contentItem
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: Math.min(scroll.availableWidth, MRVTheme.pageWidth + 44)
            x: (scroll.availableWidth - width) / 2
            spacing: 0

            PageHeader {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.topMargin: 18
                title: "Account"
                description: account.pageDescription
            }

            SettingsCard {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.topMargin: 22
                Layout.bottomMargin: 22

                SettingsRow {
                    objectName: "accountPageRow"
                    title: account.title
                    description: account.description

                    PillButton {
                        objectName: "accountAction"
                        text: account.actionLabel
                        visible: account.hasAction
                        onClicked: account.act()
                    }
                }
            }
        }
    }
}
