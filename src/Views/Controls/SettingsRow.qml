import QtQuick
import QtQuick.Layouts
import Murvane

// SettingsRow { title; description (empty: no line); stacked; children = the control }: one form
// line: the texts at the leading side and the control at the trailing edge, or under the texts
// when stacked (a control with Layout.fillWidth then spans the row).
Item {
    id: row

    property string title
    property string description
    property bool stacked: false
    default property alias control: controlSlot.data
    // The widest an explanation grows before it wraps.
    readonly property real descriptionWidth: 300

    onTitleChanged: lendTitle(controlSlot)

    // Whether a control carries the title as its name: the title then is not read twice.
    property bool titleLent: false

    // Controls that take a title (accessibleTitle) and have none are named by the row, so a page
    // does not repeat the row's title by hand; a control inside a plain container is found too.
    function lendTitle(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.accessibleTitle !== undefined) {
                if (child.accessibleTitle.length === 0 || child.accessibleTitle === row.title) {
                    child.accessibleTitle = row.title
                    row.titleLent = true
                }
            } else {
                lendTitle(child)
            }
        }
    }

    Layout.fillWidth: true
    implicitWidth: grid.implicitWidth + 28
    implicitHeight: grid.implicitHeight + 24

    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        columns: row.stacked ? 1 : 2
        columnSpacing: 18
        rowSpacing: 8

        ColumnLayout {
            objectName: "settingsRowTexts"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            spacing: 2

            Text {
                objectName: "settingsRowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(13)
                font.weight: Font.DemiBold
                color: MRVTheme.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: row.titleLent
            }
            Text {
                objectName: "settingsRowDescription"
                visible: row.description.length > 0
                Layout.fillWidth: true
                Layout.maximumWidth: row.descriptionWidth
                text: row.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(11.5)
                color: MRVTheme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ColumnLayout {
            id: controlSlot
            objectName: "settingsRowControl"
            Layout.fillWidth: row.stacked
            Layout.alignment: row.stacked ? Qt.AlignLeft | Qt.AlignTop : Qt.AlignRight | Qt.AlignVCenter
            spacing: 0

            onChildrenChanged: row.lendTitle(controlSlot)
        }
    }
}
