import QtQuick
import QtQuick.Shapes
import Murvane

// WordsPerDayChartView { chart (WordsPerDayChart) }: the card with the words of each of the last 30
// days: an area under a line (both straight segments), round grid lines, today's dot and the
// first, middle and last day's labels. Static: nothing animates.
MRVCard {
    id: card

    required property WordsPerDayChart chart

    topPadding: 12
    leftPadding: 13
    rightPadding: 13
    bottomPadding: 8
    Accessible.role: Accessible.Chart
    Accessible.name: card.chart.accessibleSummary

    contentItem: Column {
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, caption.implicitHeight)

            MRVSectionTitle {
                id: title
                text: "Words per day"
                Accessible.ignored: true
            }
            MRVCaption {
                id: caption
                anchors.right: parent.right
                anchors.baseline: title.baseline
                text: "Last 30 days"
                Accessible.ignored: true
            }
        }

        Item {
            id: chartArea
            objectName: "chartArea"
            width: parent.width
            height: 110 + 6
            Accessible.ignored: true

            readonly property real labelHeight: 16
            readonly property real plotTop: 6
            readonly property real plotHeight: height - plotTop - labelHeight
            readonly property real plotWidth: width

            function px(point) {
                return Qt.point(point.x * plotWidth, plotTop + plotHeight * (1 - point.y))
            }
            readonly property var linePoints: card.chart.points.map(p => px(p))

            Repeater {
                model: card.chart.grid

                Rectangle {
                    required property real modelData
                    x: 0
                    y: chartArea.plotTop + chartArea.plotHeight * (1 - modelData)
                    width: chartArea.plotWidth
                    height: 1
                    color: MRVTheme.line
                }
            }

            Shape {
                anchors.fill: parent
                visible: chartArea.linePoints.length > 0
                layer.enabled: true
                layer.samples: 4

                ShapePath {
                    strokeWidth: -1
                    fillColor: Qt.rgba(MRVTheme.hero(HeroTone.HeroTone.ready).fill.r,
                                       MRVTheme.hero(HeroTone.HeroTone.ready).fill.g,
                                       MRVTheme.hero(HeroTone.HeroTone.ready).fill.b, 0.35)
                    PathPolyline {
                        path: chartArea.linePoints.length > 0
                              ? [Qt.point(chartArea.linePoints[0].x, chartArea.plotTop + chartArea.plotHeight)]
                                .concat(chartArea.linePoints)
                                .concat([Qt.point(chartArea.linePoints[chartArea.linePoints.length - 1].x,
                                                  chartArea.plotTop + chartArea.plotHeight)])
                              : []
                    }
                }
                ShapePath {
                    strokeWidth: 2
                    strokeColor: MRVTheme.ink
                    fillColor: "transparent"
                    joinStyle: ShapePath.RoundJoin
                    capStyle: ShapePath.FlatCap
                    PathPolyline {
                        path: chartArea.linePoints
                    }
                }
            }

            // Today's dot: ink inside a card-coloured ring.
            Rectangle {
                objectName: "todayDot"
                visible: chartArea.linePoints.length > 0
                readonly property point at: visible ? chartArea.linePoints[chartArea.linePoints.length - 1] : Qt.point(0, 0)
                x: at.x - 4
                y: at.y - 4
                width: 8
                height: 8
                radius: 4
                color: MRVTheme.ink
                border.width: 2
                border.color: MRVTheme.card
            }

            // By count, so a new figure in today's label updates the text in place.
            Repeater {
                model: card.chart.labels.length

                Text {
                    required property int index
                    readonly property var label: card.chart.labels[index] ?? ({x: 0, anchor: "center", text: ""})
                    objectName: "axisLabel"
                    y: chartArea.plotTop + chartArea.plotHeight + 3
                    x: {
                        const at = label.x * chartArea.plotWidth
                        if (label.anchor === "leading")
                            return at
                        if (label.anchor === "trailing")
                            return at - implicitWidth
                        return at - implicitWidth / 2
                    }
                    text: label.text
                    textFormat: Text.PlainText
                    font.pointSize: MRVTheme.points(9)
                    color: MRVTheme.muted
                }
            }
        }
    }
}
