import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Murvane

// The history page: every dictation grouped by day, latest first, under a header with a search
// field and "Clear all" (after a confirmation). Rows are built lazily as they scroll into view.
Item {
    id: page

    required property AppState appState
    // Tells the rows when the page is about to go, so that an open edit is stored.
    property MainWindowShell shell: null

    Accessible.role: Accessible.Pane
    Accessible.name: "History"

    HistoryRowsModel {
        id: rowsModel
        objectName: "historyRows"
        history: page.appState.history
        query: page.query
    }

    // Day titles follow the clock and the time zone.
    PageClock {
        view: page
        onTriggered: rowsModel.refresh()
    }

    // The search text: kept by the page only, never stored.
    property string query

    KeepFocusInView {
        flickable: list
    }

    RowFocusKeeper {
        rows: rowsModel
        view: list
        rowAt: (index, make) => {
            // The list lays out the rows that moved up only when asked, and builds a row out of
            // view once shown.
            if (make)
                list.forceLayout()
            let slot = list.itemAtIndex(index)
            if (!slot && make) {
                list.positionViewAtIndex(index, ListView.Contain)
                list.forceLayout()
                slot = list.itemAtIndex(index)
            }
            return slot && !slot.header && slot.item ? slot.item.cueRow : null
        }
        fallback: list.headerItem ? list.headerItem.searchField : null
        // The take's chord comes once its entry is in the history, which may drop the row.
        takeLanding: page.appState.stateKind === DictationState.DictationStateKind.processing
                     || page.appState.stateKind === DictationState.DictationStateKind.success
    }

    ListView {
        id: list
        objectName: "historyList"
        // The page's padding as the list's margins, so the scroll bar sits at the page's edge;
        // past the readable width the rows are centred inside them.
        readonly property real rowWidth: Math.min(width - 44, MRVTheme.pageWidth)
        readonly property real rowInset: (width - 44 - rowWidth) / 2

        anchors.fill: parent
        leftMargin: 22
        rightMargin: 22
        topMargin: 18
        bottomMargin: 22
        clip: false
        model: rowsModel
        reuseItems: false
        boundsBehavior: Flickable.StopAtBounds
        // No current row, ever: the list gives its current row the keyboard focus whenever that
        // row changes. A take's new day group coming in above would take the focus from the row
        // being edited, and a search that filters the newest day away would take it (and the rest
        // of the typing) from the search field in the header. The arrow keys the field leaves
        // unused would move it there too.
        currentIndex: -1
        keyNavigationEnabled: false
        Accessible.role: Accessible.List
        Accessible.name: "Dictations"

        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        header: Column {
            readonly property Item searchField: search.input
            x: list.rowInset
            width: list.rowWidth
            spacing: 0

            PageHeader {
                width: parent.width
                title: "History"
                description: "Everything you've said, as it was heard."

                SearchField {
                    id: search
                    objectName: "historySearch"
                    prompt: "Search what you said"
                    onTextChanged: page.query = text
                }
                PillButton {
                    id: clearAll
                    objectName: "clearAllButton"
                    text: "Clear all"
                    enabled: !rowsModel.historyEmpty
                    opacity: enabled ? 1 : 0.5
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: "Delete every dictation in History"
                    onClicked: confirm.open()
                }
            }

            Text {
                objectName: "historyFileError"
                width: parent.width
                topPadding: 12
                leftPadding: 4
                rightPadding: 4
                visible: rowsModel.fileError.length > 0
                text: rowsModel.fileError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(11)
                color: MRVTheme.bad
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Text {
                objectName: "historyEmptyLine"
                width: parent.width
                topPadding: 18
                leftPadding: 4
                rightPadding: 4
                visible: text.length > 0
                text: rowsModel.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(11)
                color: MRVTheme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        delegate: Loader {
            id: slot

            required property int index
            required property bool header
            required property string title
            required property string summary
            required property string entryId
            required property string text
            required property string rawText
            required property bool hasRaw
            required property string time
            required property string meta
            required property bool first

            x: ListView.view.rowInset
            width: ListView.view.rowWidth
            sourceComponent: header ? dayHeader : dictation

            Component {
                id: dayHeader

                Item {
                    objectName: "dayHeader"
                    implicitHeight: 18 + titleRow.height + 6 + 1
                    Accessible.role: Accessible.Heading
                    Accessible.name: slot.title + ", " + slot.summary

                    Item {
                        id: titleRow
                        x: 4
                        y: 18
                        width: parent.width - 8
                        height: Math.max(dayTitle.implicitHeight, daySummary.implicitHeight)

                        Text {
                            id: dayTitle
                            objectName: "dayTitle"
                            text: slot.title
                            textFormat: Text.PlainText
                            font.pointSize: MRVTheme.points(12.5)
                            font.weight: Font.DemiBold
                            color: MRVTheme.ink
                        }
                        Text {
                            id: daySummary
                            objectName: "daySummary"
                            anchors.right: parent.right
                            anchors.baseline: dayTitle.baseline
                            text: slot.summary
                            textFormat: Text.PlainText
                            font.pointSize: MRVTheme.points(11)
                            color: MRVTheme.muted
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: MRVTheme.line
                    }
                }
            }

            Component {
                id: dictation

                Item {
                    readonly property alias cueRow: cue

                    implicitHeight: cue.implicitHeight + (slot.first ? 0 : 1)

                    Rectangle {
                        visible: !slot.first
                        width: parent.width
                        height: 1
                        color: MRVTheme.line
                    }
                    CueRow {
                        id: cue
                        objectName: "cueRow"
                        y: slot.first ? 0 : 1
                        width: parent.width
                        rows: rowsModel
                        shell: page.shell
                        entryId: slot.entryId
                        entryText: slot.text
                        rawText: slot.rawText
                        hasRaw: slot.hasRaw
                        time: slot.time
                        meta: slot.meta
                        showRaw: true
                    }
                }
            }
        }
    }

    DialogCard {
        id: confirm
        objectName: "confirmClear"
        width: 340
        // "Clear all" is disabled once the history is gone.
        fallbackFocus: list.headerItem ? list.headerItem.searchField : null

        contentItem: Column {
            spacing: 8
            Accessible.role: Accessible.Dialog
            Accessible.name: "Delete all dictations?"

            Text {
                objectName: "confirmTitle"
                width: parent.width
                text: "Delete all dictations?"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(14)
                font.weight: Font.Bold
                color: MRVTheme.ink
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "confirmMessage"
                width: parent.width
                text: "This removes every dictation from History. It can't be undone."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(12)
                color: MRVTheme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                width: parent.width
                height: 6
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                layoutDirection: Qt.RightToLeft

                PillButton {
                    id: deleteAll
                    objectName: "deleteAllButton"
                    text: "Delete All"
                    destructive: true
                    onClicked: {
                        rowsModel.clearAll()
                        confirm.close()
                    }
                }
                PillButton {
                    objectName: "cancelClearButton"
                    text: "Cancel"
                    focus: true
                    ringWhenFocused: true
                    onClicked: confirm.close()
                }
            }
        }
    }
}
