import QtQuick
import QtQuick.Templates as T
import Murvane

// The sidebar's account row: an avatar, the account's name and "Signed in" (or "Signed in until quit"
// when the keyring did not save the session); opens the account page.
// A divider runs across the top of the 10 px above it, which is part of the hit area.
T.AbstractButton {
    id: row

    required property SidebarModel model

    implicitHeight: 10 + content.implicitHeight + 12
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: false

    Accessible.role: Accessible.Button
    Accessible.name: row.model.accountAccessibleName
    Accessible.selectable: true
    Accessible.selected: row.model.accountSelected
    // A screen reader's press: Qt 6.4 does not route it to the button by itself.
    Accessible.onPressAction: row.clicked()
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Item {
        Rectangle {
            objectName: "accountDivider"
            width: parent.width
            height: 1
            color: MRVTheme.line
        }
        Rectangle {
            y: 10
            width: parent.width
            height: parent.height - 10
            radius: 8
            color: row.model.accountSelected ? MRVTheme.pillBg : "transparent"
            border.width: row.visualFocus ? 2 : 0
            border.color: MRVTheme.muted
        }
    }

    contentItem: Item {
        Row {
            id: content
            x: 6
            y: 10 + 6
            spacing: 9

            // The avatar: a circle shaded from the ready tone's fill (top left) to the listening
            // tone's (bottom right); no letters.
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 26
                height: 26
                Accessible.ignored: true

                // A disc shaded corner to corner: a disc turned by 45 degrees is the same disc, its
                // gradient now running diagonally.
                Rectangle {
                    objectName: "avatar"
                    anchors.fill: parent
                    radius: 13
                    rotation: -45
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: MRVTheme.hero(HeroTone.HeroTone.ready).fill }
                        GradientStop { position: 1.0; color: MRVTheme.hero(HeroTone.HeroTone.listening).fill }
                    }
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    objectName: "accountName"
                    width: row.width - 6 - 26 - 9 - 6
                    text: row.model.accountName
                    textFormat: Text.PlainText
                    color: MRVTheme.ink
                    font.pointSize: MRVTheme.points(12)
                    font.weight: Font.DemiBold
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                MRVCaption {
                    objectName: "signedInLine"
                    visible: row.model.signedIn
                    text: row.model.accountStatus
                    Accessible.ignored: true
                }
            }
        }
    }

    onClicked: row.model.clickAccount()
}
