import QtQuick
import Murvane

// PermissionRow { watch; index }: one permission of the watch's rows as a settings row: a green
// "Granted" mark, or an "Open settings" pill that asks for the in-app explanation.
SettingsRow {
    id: permissionRow

    required property PermissionsWatch watch
    required property int index
    readonly property var entry: watch.rows[index]
    readonly property bool granted: entry.granted
    readonly property Item openButton: openButton

    title: entry.title
    description: entry.description

    objectName: "permissionRow"

    Row {
        objectName: "grantedMark"
        visible: permissionRow.granted
        spacing: 5
        Accessible.role: Accessible.StaticText
        Accessible.name: permissionRow.title + ": Granted"

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            size: 13
            color: MRVTheme.good
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Granted"
            textFormat: Text.PlainText
            font.pointSize: MRVTheme.points(12)
            font.weight: Font.DemiBold
            color: MRVTheme.good
        }
    }

    PillButton {
        id: openButton
        objectName: "openSettingsButton"
        visible: !permissionRow.granted
        text: "Open settings"
        Accessible.name: "Open settings for " + permissionRow.title
        onClicked: permissionRow.watch.open(permissionRow.entry.pane)
    }
}
