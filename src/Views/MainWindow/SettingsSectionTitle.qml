import QtQuick
import QtQuick.Layouts
import Murvane

// SettingsSectionTitle { group; text }: a group's heading on the settings page; the page scrolls
// it to the top when the group is asked for.
MRVSectionTitle {
    property string group

    objectName: "section_" + group
    Layout.fillWidth: true
    Layout.topMargin: 22
    Layout.bottomMargin: 8
    Layout.leftMargin: 4
    Layout.rightMargin: 4
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
