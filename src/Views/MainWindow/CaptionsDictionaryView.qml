import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Murvane

// CaptionsDictionaryView { appState; signal openCleanupSetting() }: the Dictionary page: the
// user's words, replacements and shortcuts, and the corrections learned from edits that wait for
// review, each tab searchable, with an add row, a grid of cards and removal with undo. The page's
// model holds every rule; this binds and forwards.
ListView {
    id: page

    required property AppState appState
    signal openCleanupSetting()

    readonly property DictionaryPageModel dictionary: DictionaryPageModel {
        appState: page.appState
    }

    // As many columns of at least 200 px as fit, sharing the width; only the rows in view exist.
    readonly property real gridWidth: width - 44
    readonly property int columnCount: Math.max(1, Math.floor((gridWidth + 10) / (200 + 10)))
    readonly property real cellWidth: (gridWidth - (columnCount - 1) * 10) / columnCount
    readonly property DictionaryTermsModel terms: dictionary.terms

    clip: true
    spacing: 10
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    model: terms ? Math.ceil(terms.count / columnCount) : 0

    component LinkButton: T.AbstractButton {
        id: link
        property color color: MRVTheme.ink
        property int weight: Font.DemiBold
        implicitWidth: linkText.implicitWidth
        implicitHeight: linkText.implicitHeight
        padding: 0
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: link.clicked()
        Keys.onReturnPressed: link.clicked()
        Keys.onSpacePressed: link.clicked()
        contentItem: Text {
            id: linkText
            text: link.text
            textFormat: Text.PlainText
            font.pointSize: MRVTheme.points(11)
            font.weight: link.weight
            color: link.color
        }
    }

    header: Item {
        width: page.width
        implicitHeight: column.implicitHeight + 12

        ColumnLayout {
            id: column
            x: 22
            width: page.gridWidth
            spacing: 0

            Item { Layout.preferredHeight: 18 }

            PageHeader {
                Layout.fillWidth: true
                title: "Dictionary"
                description: "Words and phrases Murvane should get right for you."

                SearchField {
                    objectName: "dictionarySearch"
                    prompt: "Search your dictionary"
                    text: page.dictionary.query
                    onTextChanged: page.dictionary.query = text
                }
            }

            PillTabs {
                id: tabs
                objectName: "dictionaryTabs"
                Layout.topMargin: 14
                accessibleTitle: "Dictionary lists"
                tabs: page.dictionary.visibleTabs
                label: tab => page.dictionary.tabTitle(tab)
                onSelected: tab => page.dictionary.tab = tab
            }
            Binding {
                target: tabs
                property: "selection"
                value: page.dictionary.tab
            }

            MRVCaption {
                objectName: "tabDescription"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: page.dictionary.tabDescription
                wrapMode: Text.Wrap
            }

            RowLayout {
                objectName: "wordsUnusedLine"
                visible: page.dictionary.wordsUnused.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                spacing: 4

                Text {
                    text: page.dictionary.wordsUnusedText
                    textFormat: Text.PlainText
                    font.pointSize: MRVTheme.points(11)
                    color: MRVTheme.muted
                }
                LinkButton {
                    objectName: "turnOnCleanup"
                    visible: page.dictionary.wordsUnused === "cleanupOff"
                    text: "Turn it on in Settings"
                    onClicked: page.openCleanupSetting()
                }
                Item { Layout.fillWidth: true }
            }

            Text {
                objectName: "fileError"
                visible: page.dictionary.fileError.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: page.dictionary.fileError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(11)
                font.weight: Font.DemiBold
                color: MRVTheme.bad
            }

            AddTermRow {
                objectName: "addTermRow"
                visible: page.dictionary.hasAddRow
                Layout.fillWidth: true
                Layout.topMargin: 12
                hasSecondField: page.dictionary.hasSecondField
                primaryPlaceholder: page.dictionary.primaryPlaceholder
                secondaryPlaceholder: page.dictionary.secondaryPlaceholder
                canAdd: (primary, secondary) => page.dictionary.canAdd(primary, secondary)
                add: (primary, secondary) => page.dictionary.add(primary, secondary)
            }

            RowLayout {
                objectName: "undoLine"
                visible: page.dictionary.undoMessage.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                spacing: 8

                Text {
                    objectName: "undoMessage"
                    text: page.dictionary.undoMessage
                    textFormat: Text.PlainText
                    font.pointSize: MRVTheme.points(11)
                    color: MRVTheme.muted
                }
                LinkButton {
                    objectName: "undoButton"
                    text: "Undo"
                    onClicked: page.dictionary.undo()
                }
                Item { Layout.fillWidth: true }
            }

            Text {
                objectName: "emptyText"
                visible: page.dictionary.emptyText.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: page.dictionary.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(11)
                color: MRVTheme.muted
            }
        }
    }

    delegate: Row {
        id: cardRow

        required property int index

        x: 22
        spacing: 10

        Repeater {
            model: page.columnCount

            TermCard {
                id: card

                required property int index
                readonly property int cardIndex: cardRow.index * page.columnCount + index
                readonly property var entry: page.terms.revision, page.terms.get(cardIndex)

                objectName: "termCard" + cardIndex
                visible: cardIndex < page.terms.count
                width: page.cellWidth
                primary: entry.primary || ""
                secondary: entry.secondary || ""
                hasSecondary: entry.hasSecondary || false
                tag: entry.tag || ""
                note: entry.note || ""

                RemoveButton {
                    visible: page.dictionary.hasAddRow
                    term: card.primary
                    onClicked: page.dictionary.remove(card.cardIndex)
                }
                LinkButton {
                    objectName: "acceptButton"
                    visible: !page.dictionary.hasAddRow && (card.entry.canAccept || false)
                    text: "Add"
                    weight: Font.Normal
                    onClicked: page.dictionary.accept(card.cardIndex)
                }
                LinkButton {
                    objectName: "dismissButton"
                    visible: !page.dictionary.hasAddRow
                    text: "Dismiss"
                    weight: Font.Normal
                    color: MRVTheme.muted
                    onClicked: page.dictionary.dismiss(card.cardIndex)
                }
            }
        }
    }

    footer: Item {
        width: page.width
        height: 22
    }
}
