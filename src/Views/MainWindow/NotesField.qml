import QtQuick
import QtQuick.Controls
import Murvane

// NotesField { model }: the clean-up notes: 2 to 5 lines, scrolling beyond; every edit is stored
// cut to the notes' limit, and a cut keeps the cursor where it was.
MRVCard {
    id: field

    required property SettingsPageModel model
    readonly property real lineHeight: fontMetrics.lineSpacing
    // While an edit of the field is being stored: the field sets its own text and cursor.
    property bool editing: false

    objectName: "notesField"
    leftPadding: 13
    rightPadding: 13
    topPadding: 10
    bottomPadding: 10
    implicitHeight: Math.min(Math.max(area.contentHeight, 2 * lineHeight), 5 * lineHeight) + topPadding + bottomPadding

    FontMetrics {
        id: fontMetrics
        font: area.font
    }

    contentItem: ScrollView {
        id: scroll
        clip: true

        TextArea {
            id: area
            objectName: "notesArea"
            padding: 0
            background: null
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            placeholderText: "Add notes"
            placeholderTextColor: MRVTheme.muted
            color: MRVTheme.ink
            selectionColor: MRVTheme.pillBg
            selectedTextColor: MRVTheme.ink
            font.pointSize: MRVTheme.points(12.5)
            Accessible.name: "Notes for clean-up"
            // Tab moves on; a tab character is never typed into the notes.
            Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

            Component.onCompleted: text = field.model.notes
            onTextChanged: {
                if (field.editing || text === field.model.notes)
                    return
                field.editing = true
                const cursor = field.model.editNotes(text, cursorPosition)
                if (text !== field.model.notes) {
                    text = field.model.notes
                    cursorPosition = cursor
                }
                field.editing = false
            }
        }
    }

    Connections {
        target: field.model
        function onNotesChanged() {
            if (!field.editing && area.text !== field.model.notes)
                area.text = field.model.notes
        }
    }
}
