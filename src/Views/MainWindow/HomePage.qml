import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murvane

// The home page: the status panel, three statistic tiles, then either the empty line or the
// words-per-day chart and the 20 newest dictations, each editable, copyable and deletable in place.
Item {
    id: page

    required property AppState appState
    // Tells the rows when the page is about to go, so that an open edit is stored.
    property MainWindowShell shell: null

    Accessible.role: Accessible.Pane
    Accessible.name: "Home"

    HomePageModel {
        id: home
        objectName: "homeModel"
        appState: page.appState
    }

    HistoryRowsModel {
        id: recent
        objectName: "recentRows"
        history: page.appState.history
        grouped: false
        limit: 20
    }

    // The week, the streak and today's summary follow the clock.
    PageClock {
        view: page
        onTriggered: {
            home.refresh()
            recent.refresh()
        }
    }

    KeepFocusInView {
        flickable: scroller
    }

    RowFocusKeeper {
        rows: recent
        view: scroller
        rowAt: index => {
            const slot = recentRepeater.itemAt(index)
            return slot ? slot.cueRow : null
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 18 + 22
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: column
            width: Math.min(scroller.width - 44, MRVTheme.pageWidth)
            x: (scroller.width - width) / 2
            y: 18
            spacing: 0

            HeroPanel {
                objectName: "heroPanel"
                Layout.fillWidth: true
                model: home
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 10

                StatTile {
                    objectName: "wpmTile"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Words / min"
                    value: home.wpmValue
                    detail: home.wpmDetail
                    detailIsGood: home.wpmDetailIsGood
                    tint: HeroTone.HeroTone.ready
                    symbol: "gauge.with.needle"
                }
                StatTile {
                    objectName: "dictationsTile"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Dictations"
                    value: home.dictationsValue
                    detail: "this week"
                    tint: HeroTone.HeroTone.listening
                    symbol: "waveform"
                }
                StatTile {
                    objectName: "learnedTile"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Words learned"
                    value: home.learnedValue
                    detail: "in your dictionary"
                    tint: HeroTone.HeroTone.transcribing
                    symbol: "character.book.closed"
                }
            }

            Text {
                objectName: "homeEmptyLine"
                visible: home.historyEmpty
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                text: "Your dictations will appear here."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(11)
                color: MRVTheme.muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            WordsPerDayChartView {
                objectName: "wordsChart"
                visible: !home.historyEmpty
                Layout.fillWidth: true
                Layout.topMargin: 10
                chart: home.chart
            }

            Item {
                visible: !home.historyEmpty
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                Layout.bottomMargin: 6
                implicitHeight: recentTitle.implicitHeight

                MRVSectionTitle {
                    id: recentTitle
                    text: "Recent"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                MRVCaption {
                    objectName: "todaySummary"
                    anchors.right: parent.right
                    anchors.baseline: recentTitle.baseline
                    text: home.todaySummary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Column {
                objectName: "recentList"
                visible: !home.historyEmpty
                Layout.fillWidth: true
                Accessible.role: Accessible.List
                Accessible.name: "Recent dictations"

                Repeater {
                    id: recentRepeater
                    model: recent

                    Item {
                        id: slot

                        readonly property alias cueRow: cue

                        required property string entryId
                        required property string text
                        required property string time
                        required property string meta
                        required property bool first
                        required property string dayLabel

                        width: parent.width
                        implicitHeight: cue.y + cue.implicitHeight
                        height: implicitHeight

                        Rectangle {
                            visible: !slot.first
                            width: parent.width
                            height: 1
                            color: MRVTheme.line
                        }
                        // The header speaks of today: rows of earlier days say which day.
                        MRVCaption {
                            id: dayTitle
                            objectName: "rowDay"
                            visible: slot.dayLabel.length > 0
                            x: 10
                            y: slot.first ? 4 : 5
                            text: slot.dayLabel
                            font.weight: Font.DemiBold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        CueRow {
                            id: cue
                            objectName: "cueRow"
                            y: dayTitle.visible ? dayTitle.y + dayTitle.implicitHeight : slot.first ? 0 : 1
                            width: parent.width
                            rows: recent
                            shell: page.shell
                            entryId: slot.entryId
                            entryText: slot.text
                            time: slot.time
                            meta: slot.meta
                        }
                    }
                }
            }
        }
    }
}
