import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Murvane

// CueRow { rows; shell; entryId; entryText; rawText; hasRaw; time; meta; showRaw }: one dictation: its
// time, its text editable in place, Copy and Delete while the pointer is over the row, its length
// and words, and (with showRaw) the transcript as it was heard. An edit is stored when it ends:
// Return, Escape (which first restores the text; both leave the focus on the row), focus moving to
// another control of the window (Tab included), the page going (another page or screen, quitting)
// or the row leaving the list; switching to another application keeps the edit open. The rows
// model decides whether it changes anything.
Item {
    id: row

    required property HistoryRowsModel rows
    // Says when the page is about to go; null where nothing takes the page away.
    property MainWindowShell shell: null
    required property string entryId
    required property string entryText
    property string rawText
    property bool hasRaw: false
    property string time
    property string meta
    property bool showRaw: false

    readonly property bool hovering: hover.hovered
    readonly property bool editing: field.activeFocus
    property bool showingRaw: false
    // The height of one line as the field lays its text out (the font's line spacing until it
    // has any).
    readonly property real lineHeight: field.lineCount > 0 ? field.contentHeight / field.lineCount : fieldMetrics.lineSpacing

    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.ListItem
    Accessible.name: row.rows.spokenName(row.time, row.entryText)
    Accessible.focusable: true

    // Return and Escape leave the keyboard focus here: Tab goes on into the row and Shift+Tab back
    // before it, as from the row's place in the chain (the window would start again at its top).
    Keys.onTabPressed: event => {
        if (row.activeFocus)
            row.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        else
            event.accepted = false
    }
    Keys.onBacktabPressed: event => {
        if (row.activeFocus)
            row.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        else
            event.accepted = false
    }

    // A new stored text replaces the draft (after a save, or a change made elsewhere).
    onEntryTextChanged: field.text = row.entryText

    function commit() {
        if (!row.rows.commitEdit(row.entryId, field.text))
            field.text = row.entryText
    }

    // Ends the edit (the focus leaving the field stores it), keeping the focus on this row.
    function endEdit() {
        row.forceActiveFocus(Qt.OtherFocusReason)
    }

    HoverHandler {
        id: hover
    }

    // Closing the window ends an open edit as leaving the row does (the page goes with it).
    Connections {
        target: row.Window.window
        function onVisibleChanged(visible) {
            if (!visible && field.focus)
                row.commit()
        }
    }
    // So does the page going: it takes the row before the field can notice that it lost the focus,
    // and an edit left open by a switch to another application has no focus to lose.
    Connections {
        target: row.shell
        function onEndingEdits() {
            if (field.focus)
                row.commit()
        }
    }

    // The focus left here by Return or Escape.
    Rectangle {
        objectName: "rowFocusRing"
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: MRVTheme.muted
        visible: row.activeFocus
    }

    FontMetrics {
        id: fieldMetrics
        font: field.font
    }

    Column {
        id: column
        x: 10
        y: 8
        width: row.width - 20
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(timeText.implicitHeight + 2, editor.height, trailing.height + 2)

            Text {
                id: timeText
                objectName: "rowTime"
                y: 2
                width: 44
                text: row.time
                textFormat: Text.PlainText
                font.pointSize: MRVTheme.points(11)
                color: MRVTheme.muted
                Accessible.ignored: true
            }

            // The highlight reaches 2 px above and below and 4 px to the sides of the text, which
            // stays where a plain label would be.
            Rectangle {
                x: editor.x - 4
                y: editor.y - 2
                width: editor.width + 8
                height: editor.height + 4
                radius: 4
                color: MRVTheme.pillBg
                visible: row.editing
            }

            Flickable {
                id: editor
                x: 54
                width: trailing.x - 10 - x
                height: Math.min(field.implicitHeight, row.lineHeight * 8)
                contentWidth: width
                contentHeight: field.implicitHeight
                clip: contentHeight > height
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                // Past eight lines a bar beside the text shows that it goes on, and takes it there.
                ScrollBar.vertical: ScrollBar {
                    objectName: "rowTextScrollBar"
                    parent: editor.parent
                    anchors.top: editor.top
                    anchors.bottom: editor.bottom
                    anchors.left: editor.right
                    anchors.leftMargin: 1
                    policy: editor.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                T.TextArea {
                    id: field
                    objectName: "rowText"
                    width: editor.width
                    // The template sizes to one unwrapped line; the wrapped text decides.
                    implicitHeight: contentHeight
                    padding: 0
                    text: row.entryText
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    font.pointSize: MRVTheme.points(12.5)
                    color: MRVTheme.ink
                    selectionColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).fill
                    selectedTextColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).ink
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Dictation text"

                    // Return ends the edit; Shift+Return keeps a line break in the text.
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier)
                            event.accepted = false
                        else
                            row.endEdit()
                    }
                    Keys.onEnterPressed: row.endEdit()
                    Keys.onEscapePressed: {
                        field.text = row.entryText
                        row.endEdit()
                    }
                    // Tab moves on (storing the edit); a tab character is never typed.
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    // The rows model keeps the edit as typed: if the row leaves the list before the
                    // edit ends (a new dictation past Home's twenty, the search), it is stored then.
                    onTextChanged: {
                        if (activeFocus)
                            row.rows.keepDraft(row.entryId, text)
                    }
                    // The window losing the focus to another application does not end the edit:
                    // the field has it again when the window comes back.
                    onActiveFocusChanged: {
                        if (!activeFocus && (!row.Window.window || row.Window.window.active))
                            row.commit()
                    }
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < editor.contentY)
                            editor.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height > editor.contentY + editor.height)
                            editor.contentY = cursorRectangle.y + cursorRectangle.height - editor.height
                    }
                }
            }

            Row {
                id: trailing
                x: parent.width - width
                y: 2
                spacing: 12

                Row {
                    id: rowButtons
                    // Shown while the pointer is over the row or a button has keyboard focus;
                    // screen readers reach them at any time. Hidden, they take no press: a tap
                    // on a row nobody hovered goes through them.
                    readonly property bool shown: row.hovering || copyButton.activeFocus || deleteButton.activeFocus

                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    opacity: shown ? 1 : 0

                    IconButton {
                        id: copyButton
                        objectName: "copyButton"
                        text: "Copy"
                        symbol: "doc.on.doc"
                        onClicked: row.rows.copy(row.entryId)
                    }
                    IconButton {
                        id: deleteButton
                        objectName: "deleteButton"
                        text: "Delete"
                        symbol: "trash"
                        onClicked: row.rows.remove(row.entryId)
                    }
                }

                Text {
                    objectName: "rowMeta"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.meta
                    textFormat: Text.PlainText
                    font.pointSize: MRVTheme.points(11)
                    color: MRVTheme.muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Column {
            x: 54
            width: parent.width - 54
            spacing: 4
            visible: row.showRaw && row.hasRaw

            T.AbstractButton {
                id: rawToggle
                objectName: "rawToggle"
                text: row.showingRaw ? "Hide original" : "Heard"
                implicitWidth: rawLabel.implicitWidth
                implicitHeight: rawLabel.implicitHeight
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                onClicked: row.showingRaw = !row.showingRaw
                contentItem: Text {
                    id: rawLabel
                    text: rawToggle.text
                    textFormat: Text.PlainText
                    font.pointSize: MRVTheme.points(11)
                    font.underline: rawToggle.visualFocus
                    color: MRVTheme.muted
                }
            }

            TextEdit {
                objectName: "rawText"
                width: parent.width
                visible: row.showingRaw
                readOnly: true
                selectByMouse: true
                text: row.rawText
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pointSize: MRVTheme.points(11)
                color: MRVTheme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // A 22 px symbol button with its name as tooltip and accessible name.
    component IconButton: ChipButton {
        id: iconButton

        property string symbol

        hoverEnabled: true
        ToolTip.visible: hovered && rowButtons.shown
        ToolTip.delay: 600
        ToolTip.text: text
        containmentMask: CapsuleHitShape {
            width: rowButtons.shown ? iconButton.width : 0
            height: iconButton.height
        }

        contentItem: Item {
            implicitWidth: 22
            implicitHeight: 16
            SymbolIcon {
                anchors.centerIn: parent
                name: iconButton.symbol
                size: 12
                color: MRVTheme.muted
            }
        }
    }
}
