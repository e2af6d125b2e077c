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
    readonly property real gridWidth: Math.min(width - 44, MRVTheme.pageWidth)
    readonly property real sideMargin: (width - gridWidth) / 2
    readonly property int columnCount: Math.max(1, Math.floor((gridWidth + 10) / (200 + 10)))
    readonly property real cellWidth: (gridWidth - (columnCount - 1) * 10) / columnCount
    readonly property DictionaryTermsModel terms: dictionary.terms

    // Adding, removing and undoing settle with a critically damped spring (0.3 s response); the
    // curve follows it to within 2 %. Reduce Motion applies every change at once.
    readonly property int springDuration: 350
    readonly property var springCurve: [0.25, 0.3, 0.15, 1.0, 1.0, 1.0]
    // True only while an add, a removal or an undo edits the cards; other edits (search, tab,
    // review) are not animated.
    property bool editing: false

    function animated(action) {
        editing = !MRVTheme.reduceMotion
        try {
            return action()
        } finally {
            editing = false
        }
    }

    readonly property KeepFocusInView focusKeeper: KeepFocusInView {
        flickable: page
    }

    clip: true
    spacing: 10
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    // Rows come and go one by one, so a row in view keeps its cards (and their motion) while the
    // count changes.
    model: ListModel { id: rows }

    function syncRows() {
        const wanted = terms ? Math.ceil(terms.count / columnCount) : 0
        if (wanted > rows.count) {
            const added = []
            for (let i = rows.count; i < wanted; ++i)
                added.push({slot: i})
            rows.append(added)
        } else if (wanted < rows.count) {
            rows.remove(wanted, rows.count - wanted)
        }
    }

    onColumnCountChanged: syncRows()
    onTermsChanged: {
        for (let i = 0; i < contentItem.children.length; ++i) {
            if (contentItem.children[i].objectName === "leavingCard")
                contentItem.children[i].destroy()
        }
        syncRows()
    }
    Component.onCompleted: syncRows()

    function cardAt(i) {
        const row = itemAtIndex(Math.floor(i / columnCount))
        return row ? row.card(i % columnCount) : null
    }

    // Where card slot `i` sits in the content; rows out of view are estimated from `reference`.
    function slotPosition(i, reference) {
        const r = Math.floor(i / columnCount)
        const row = itemAtIndex(r)
        const y = row ? row.y : reference.y + (r - reference.index) * (reference.height + spacing)
        return Qt.point(sideMargin + (i % columnCount) * (cellWidth + 10), y)
    }

    // Each card in view from slot `first` on now shows what slot `i + by` showed: it glides over
    // from there.
    function displaceFrom(first, by) {
        const end = terms.count - (by < 0 ? 0 : by)
        let seen = false
        for (let r = Math.floor(first / columnCount); r < rows.count; ++r) {
            const row = itemAtIndex(r)
            if (!row) {
                if (seen)
                    break
                continue
            }
            seen = true
            row.settle()
            for (let c = 0; c < columnCount; ++c) {
                const i = r * columnCount + c
                if (i < first || i >= end)
                    continue
                const from = slotPosition(i + by, row)
                const to = slotPosition(i, row)
                row.card(c).glideFrom(from.x - to.x, from.y - to.y)
            }
        }
    }

    function cardsLeaving(first, last) {
        for (let i = first; i <= last; ++i) {
            const card = cardAt(i)
            if (!card || !card.visible)
                continue
            const at = slotPosition(i, itemAtIndex(Math.floor(i / columnCount)))
            leavingCard.createObject(contentItem, {
                x: at.x, y: at.y, width: card.width,
                primary: card.primary, secondary: card.secondary, hasSecondary: card.hasSecondary,
                tag: card.tag, note: card.note,
            })
        }
        displaceFrom(first, last - first + 1)
    }

    function cardsArriving(first, last) {
        syncRows()
        forceLayout()
        for (let i = first; i <= last; ++i) {
            const card = cardAt(i)
            if (card)
                card.appear()
        }
        displaceFrom(last + 1, -(last - first + 1))
    }

    Connections {
        target: page.terms
        function onRowsAboutToBeRemoved(parent, first, last) {
            if (page.editing)
                page.cardsLeaving(first, last)
        }
        function onRowsInserted(parent, first, last) {
            if (page.editing)
                page.cardsArriving(first, last)
        }
        function onCountChanged() { page.syncRows() }
    }

    // A removed card fades and shrinks where it stood, then goes.
    Component {
        id: leavingCard

        TermCard {
            id: leaving
            objectName: "leavingCard"
            z: 1
            enabled: false
            Accessible.ignored: true

            RemoveButton {
                term: leaving.primary
                Accessible.ignored: true
            }

            ParallelAnimation {
                running: true
                onFinished: leaving.destroy()
                NumberAnimation {
                    target: leaving; property: "opacity"; to: 0
                    duration: page.springDuration
                    easing.type: Easing.BezierSpline; easing.bezierCurve: page.springCurve
                }
                NumberAnimation {
                    target: leaving; property: "scale"; to: 0.96
                    duration: page.springDuration
                    easing.type: Easing.BezierSpline; easing.bezierCurve: page.springCurve
                }
            }
        }
    }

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
            x: page.sideMargin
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
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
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
                add: (primary, secondary) => page.animated(() => page.dictionary.add(primary, secondary))
            }

            // Fades in and out while the content below it moves to make room; it keeps naming the
            // entry while it fades out.
            Item {
                id: undoLine
                objectName: "undoLine"

                readonly property string current: page.dictionary.undoMessage
                property string message: current
                property real shown: current.length > 0 ? 1 : 0

                onCurrentChanged: if (current.length > 0) message = current
                visible: current.length > 0 || shown > 0
                opacity: shown
                clip: true
                Layout.fillWidth: true
                Layout.preferredHeight: shown * (undoRow.implicitHeight + 10)

                Behavior on shown {
                    enabled: !MRVTheme.reduceMotion
                    NumberAnimation {
                        duration: page.springDuration
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: page.springCurve
                    }
                }

                RowLayout {
                    id: undoRow
                    x: 4
                    y: 10
                    width: parent.width - 8
                    spacing: 8

                    Text {
                        objectName: "undoMessage"
                        text: undoLine.message
                        textFormat: Text.PlainText
                        font.pointSize: MRVTheme.points(11)
                        color: MRVTheme.muted
                    }
                    LinkButton {
                        objectName: "undoButton"
                        text: "Undo"
                        onClicked: page.animated(() => page.dictionary.undo())
                    }
                    Item { Layout.fillWidth: true }
                }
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

        x: page.sideMargin
        spacing: 10

        function card(column) {
            return cards.itemAt(column)
        }

        // While the cards settle, a row whose neighbours grow or shrink moves smoothly too.
        property bool settling: false
        function settle() {
            settling = true
            settled.restart()
        }
        Timer {
            id: settled
            interval: page.springDuration
            onTriggered: cardRow.settling = false
        }
        Behavior on y {
            enabled: cardRow.settling
            NumberAnimation {
                duration: page.springDuration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: page.springCurve
            }
        }

        Repeater {
            id: cards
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

                transform: Translate { id: shift }

                // Shown now in this slot, drawn first at the offset where it stood before.
                function glideFrom(dx, dy) {
                    glide.stop()
                    shift.x = dx
                    shift.y = dy
                    glide.start()
                }
                // A new card fades in and grows to its size about its centre.
                function appear() {
                    glide.stop()
                    shift.x = 0
                    shift.y = 0
                    arrival.stop()
                    opacity = 0
                    scale = 0.96
                    arrival.start()
                }

                ParallelAnimation {
                    id: glide
                    NumberAnimation {
                        target: shift; property: "x"; to: 0
                        duration: page.springDuration
                        easing.type: Easing.BezierSpline; easing.bezierCurve: page.springCurve
                    }
                    NumberAnimation {
                        target: shift; property: "y"; to: 0
                        duration: page.springDuration
                        easing.type: Easing.BezierSpline; easing.bezierCurve: page.springCurve
                    }
                }
                ParallelAnimation {
                    id: arrival
                    NumberAnimation {
                        target: card; property: "opacity"; to: 1
                        duration: page.springDuration
                        easing.type: Easing.BezierSpline; easing.bezierCurve: page.springCurve
                    }
                    NumberAnimation {
                        target: card; property: "scale"; to: 1
                        duration: page.springDuration
                        easing.type: Easing.BezierSpline; easing.bezierCurve: page.springCurve
                    }
                }

                RemoveButton {
                    visible: page.dictionary.hasAddRow
                    term: card.primary
                    onClicked: page.animated(() => page.dictionary.remove(card.cardIndex))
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
