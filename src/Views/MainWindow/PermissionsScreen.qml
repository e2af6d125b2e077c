import QtQuick
import QtQuick.Layouts
import Murvane

// PermissionsScreen { shell }: the first-run screen for the three permissions. It polls them while
// shown and moves on by itself once a change makes all three granted; "I'll finish later" leaves
// at any time.
Rectangle {
    id: screen

    required property MainWindowShell shell

    color: MRVTheme.canvas

    PermissionsWatch {
        id: watch
        permissions: screen.shell.permissions
        active: screen.OnScreen.shown
        onAllGrantedByChange: screen.shell.finishFirstRun()
    }

    // Decoration: a soft glow up and left of the card.
    SoftShape {
        width: 240
        height: 240
        radius: 120
        x: (screen.width - width) / 2 - 161
        y: (screen.height - height) / 2 - 140
        softness: 20
        color: MRVTheme.hero(HeroTone.HeroTone.ready).fill
        opacity: 0.12
    }

    MRVCard {
        objectName: "permissionsCard"
        anchors.centerIn: parent
        width: 460
        padding: 24

        contentItem: ColumnLayout {
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                spacing: 10

                MRVLogoTile {
                    Layout.alignment: Qt.AlignHCenter
                    size: 44
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Three quick permissions"
                    textFormat: Text.PlainText
                    font.pointSize: MRVTheme.points(24)
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.3
                    color: MRVTheme.ink
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Your desktop may need to allow an app to listen, watch for a key, or type for you."
                    textFormat: Text.PlainText
                    font.pointSize: MRVTheme.points(13)
                    color: MRVTheme.muted
                }
            }

            SettingsCard {
                Layout.fillWidth: true

                PermissionRow { id: firstRow; watch: watch; index: 0 }
                PermissionRow { id: secondRow; watch: watch; index: 1 }
                PermissionRow { id: thirdRow; watch: watch; index: 2 }
            }

            MRVCaption {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "The dictation key works as soon as Input Monitoring is granted, and Accessibility lets Murvane paste for you. After joining a group, log out and back in."
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10

                PillButton {
                    id: finishLater
                    objectName: "finishLaterButton"
                    text: "I'll finish later"
                    onClicked: screen.shell.finishFirstRun()
                }
                PillButton {
                    objectName: "startDictatingButton"
                    visible: watch.allGranted
                    text: "Start dictating"
                    filled: true
                    onClicked: screen.shell.finishFirstRun()
                }
            }
        }
    }

    // Return is the default action while "Start dictating" shows.
    Keys.onReturnPressed: {
        if (watch.allGranted)
            screen.shell.finishFirstRun()
    }
    focus: true

    // A window that opens onto this screen has a control with the focus, so the keys work at
    // once: the first permission still to grant, else the way on.
    function focusFirstControl() {
        for (const row of [firstRow, secondRow, thirdRow]) {
            if (!row.granted) {
                row.openButton.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
        if (!watch.allGranted)
            finishLater.forceActiveFocus(Qt.TabFocusReason)
    }
    Component.onCompleted: Qt.callLater(focusFirstControl)

    PermissionExplanation {
        watch: watch
    }
}
