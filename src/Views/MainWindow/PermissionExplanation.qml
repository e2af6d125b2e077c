import QtQuick
import QtQuick.Layouts
import Murvane

// PermissionExplanation { watch }: what to do on this desktop to grant the permission whose
// "Open settings" was pressed; shown while the watch carries an explanation.
DialogCard {
    id: popup

    required property PermissionsWatch watch

    objectName: "permissionExplanation"
    width: 400
    visible: watch.explanation.length > 0
    onClosed: watch.closeExplanation()

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: popup.watch.explanationTitle
            textFormat: Text.PlainText
            font.pointSize: MRVTheme.points(15)
            font.weight: Font.DemiBold
            color: MRVTheme.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // Selectable: the commands in it are meant to be copied into a terminal.
        TextEdit {
            objectName: "explanationText"
            Layout.fillWidth: true
            text: popup.watch.explanation
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font.pointSize: MRVTheme.points(12.5)
            color: MRVTheme.ink
            selectionColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).fill
            selectedTextColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PillButton {
            objectName: "explanationOk"
            Layout.alignment: Qt.AlignRight
            text: "OK"
            filled: true
            focus: true
            onClicked: popup.watch.closeExplanation()
        }
    }
}
