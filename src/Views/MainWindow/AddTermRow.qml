import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murvane

// AddTermRow { hasSecondField; primaryPlaceholder; secondaryPlaceholder; canAdd(primary, secondary)
// → bool; add(primary, secondary) → bool }: the one-line entry form of a dictionary tab. Return in
// the first of two fields moves to the second; Return in the last field or "Add" hands the texts
// over as typed. They are cleared, and the first field takes the focus, once the page lists the
// term (also when its file could not be written: the page says so).
MRVCard {
    id: row

    property bool hasSecondField: false
    property string primaryPlaceholder
    property string secondaryPlaceholder
    property var canAdd: (primary, secondary) => false
    property var add: (primary, secondary) => false

    readonly property bool addable: canAdd(primaryField.text, secondaryField.text)

    function submit() {
        if (!canAdd(primaryField.text, secondaryField.text))
            return
        if (!add(primaryField.text, secondaryField.text))
            return
        primaryField.text = ""
        secondaryField.text = ""
        primaryField.forceActiveFocus()
    }

    leftPadding: 13
    rightPadding: 13
    topPadding: 10
    bottomPadding: 10

    component EntryField: T.TextField {
        id: field
        Layout.fillWidth: true
        implicitWidth: 40
        implicitHeight: Math.max(contentHeight, 16)
        padding: 0
        verticalAlignment: TextInput.AlignVCenter
        font.pointSize: MRVTheme.points(12.5)
        color: MRVTheme.ink
        placeholderTextColor: MRVTheme.muted
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: placeholderText

        // T.TextField draws its placeholder only when a style supplies one.
        Text {
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            text: field.placeholderText
            textFormat: Text.PlainText
            font: field.font
            color: field.placeholderTextColor
            elide: Text.ElideRight
            visible: field.length === 0 && field.preeditText.length === 0
        }
    }

    contentItem: RowLayout {
        spacing: 8

        EntryField {
            id: primaryField
            objectName: "addPrimary"
            placeholderText: row.primaryPlaceholder
            onAccepted: {
                if (row.hasSecondField)
                    secondaryField.forceActiveFocus()
                else
                    row.submit()
            }
        }
        Text {
            visible: row.hasSecondField
            text: "→"
            font.pointSize: MRVTheme.points(12.5)
            color: MRVTheme.muted
        }
        EntryField {
            id: secondaryField
            objectName: "addSecondary"
            visible: row.hasSecondField
            placeholderText: row.secondaryPlaceholder
            onAccepted: row.submit()
        }
        PillButton {
            objectName: "addButton"
            text: "Add"
            filled: true
            enabled: row.addable
            opacity: row.addable ? 1.0 : 0.4
            onClicked: row.submit()
        }
    }
}
