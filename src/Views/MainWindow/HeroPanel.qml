import QtQuick
import QtQuick.Controls
import Murvane

// HeroPanel { model (HomePageModel) }: the home page's coloured status panel: the eyebrow, the
// headline with a blinking cursor while listening, the subline, the tone's wave, the day streak and
// the pause chip. A tone change blends the colours unless motion is reduced; the wave and the
// cursor run only while the panel can be seen (its window shown, not minimized, exposed) and
// motion is allowed.
Rectangle {
    id: panel

    required property HomePageModel model

    readonly property int tone: ({
        ready: HeroTone.HeroTone.ready,
        listening: HeroTone.HeroTone.listening,
        transcribing: HeroTone.HeroTone.transcribing,
        paused: HeroTone.HeroTone.paused,
    })[panel.model.tone]
    readonly property var colors: MRVTheme.hero(panel.tone)
    readonly property color ink: colors.ink
    readonly property bool animate: !MRVTheme.reduceMotion && panel.visible && panel.OnScreen.shown

    implicitHeight: Math.max(132, content.implicitHeight + 36)
    radius: 20
    color: colors.fill
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: "Status"

    Behavior on color {
        enabled: panel.animate
        ColorAnimation { duration: 450; easing.type: Easing.OutCubic }
    }

    // The bloom: a lighter disc in the upper-right corner, cut to the panel's rounded shape.
    Item {
        anchors.fill: parent
        layer.enabled: true
        layer.effect: RoundedClip {
            radius: panel.radius
        }

        Rectangle {
            width: 220
            height: 220
            radius: 110
            x: panel.width - width + 60
            y: -80
            color: MRVTheme.heroBloom
        }
    }

    Item {
        id: content
        anchors.fill: parent
        anchors.topMargin: 18
        anchors.bottomMargin: 18
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        implicitHeight: Math.max(texts.implicitHeight, controls.implicitHeight)

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: controls.left
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            spacing: 0

            Text {
                objectName: "heroEyebrow"
                width: parent.width
                text: panel.model.eyebrow
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pointSize: MRVTheme.points(11)
                font.weight: Font.Bold
                font.letterSpacing: 0.9
                color: panel.ink
                opacity: 0.75
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item {
                width: parent.width
                height: headline.implicitHeight + 4

                Text {
                    id: headline
                    objectName: "heroHeadline"
                    y: 4
                    width: Math.min(implicitWidth, parent.width - (cursor.visible ? 8 : 0))
                    text: panel.model.headline
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    // A running caption keeps its last three lines' room; anything else (an
                    // error) shows whole, smaller when long.
                    maximumLineCount: panel.model.showsCursor ? 3 : 20
                    elide: Text.ElideRight
                    font.pointSize: MRVTheme.points(!panel.model.showsCursor && text.length > 80 ? 19 : 26)
                    font.weight: Font.Bold
                    font.letterSpacing: -0.5
                    color: panel.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                // Stands on the last line's baseline and reaches 4 px below it.
                Rectangle {
                    id: cursor
                    objectName: "heroCursor"
                    visible: panel.model.showsCursor
                    x: headline.x + headline.width + 6 > parent.width ? parent.width - 2 : headline.x + headline.width + 6
                    y: headline.y + headline.height - headlineMetrics.descent + 4 - height
                    width: 2
                    height: 24
                    color: panel.ink
                    opacity: blink.on ? 1 : 0
                    Accessible.ignored: true

                    BlinkPhase {
                        id: blink
                        objectName: "heroCursorBlink"
                        active: cursor.visible && panel.animate
                    }
                    FontMetrics {
                        id: headlineMetrics
                        font: headline.font
                    }
                }
            }

            Text {
                objectName: "heroSubline"
                visible: text.length > 0
                width: parent.width
                topPadding: 6
                text: panel.model.subline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(12.5)
                color: panel.ink
                opacity: 0.85
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Column {
            id: controls
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 10

            // The wave: nine capsules, hidden from screen readers.
            Item {
                objectName: "heroWave"
                anchors.right: parent.right
                width: 60
                height: 34
                Accessible.ignored: true

                HeroWave {
                    id: wave
                    objectName: "heroWaveMotion"
                    tone: panel.tone
                    running: panel.animate
                }

                Row {
                    anchors.centerIn: parent
                    spacing: 3
                    opacity: 0.9

                    Repeater {
                        model: 9

                        Rectangle {
                            required property int index
                            anchors.verticalCenter: parent.verticalCenter
                            width: 4
                            height: wave.heights[index]
                            radius: 2
                            color: panel.ink
                        }
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: 6

                Chip {
                    objectName: "streakChip"
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.model.streakText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ChipButton {
                    id: pause
                    objectName: "pauseChip"
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.model.paused ? qsTr("Resume") : qsTr("Pause")
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: panel.model.paused ? qsTr("Resume dictation") : qsTr("Pause dictation")
                    onClicked: panel.model.togglePause()
                    contentItem: Chip {
                        text: pause.text
                    }
                }
            }
        }
    }

    // The chip look: 11 px semibold on a capsule of the tone's chip colour, in the panel's ink.
    component Chip: Rectangle {
        property alias text: label.text

        implicitWidth: label.implicitWidth + 18
        implicitHeight: label.implicitHeight + 8
        radius: height / 2
        color: panel.colors.chip

        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pointSize: MRVTheme.points(11)
            font.weight: Font.DemiBold
            color: panel.ink
        }
    }
}
