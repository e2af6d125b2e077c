import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murvane

// The main window's left column: the wordmark with the appearance switch and Quit, the four
// sections, the live status card and the account row. Drawn from the sidebar model; dragging an
// empty part of it moves the window.
Rectangle {
    id: sidebar

    required property SidebarModel model

    implicitWidth: 210
    width: 210
    color: MRVTheme.card
    Accessible.role: Accessible.Pane
    Accessible.name: "Sidebar"

    DragHandler {
        target: null
        onActiveChanged: if (active && sidebar.Window.window) sidebar.Window.window.startSystemMove()
    }

    // The trailing edge line, full height.
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: MRVTheme.line
    }

    ColumnLayout {
        anchors.fill: parent
        // The desktop's own title bar sits above: no room is kept for window buttons.
        anchors.topMargin: 14
        anchors.leftMargin: 12
        anchors.rightMargin: 12 + 1
        anchors.bottomMargin: 14
        spacing: 2

        // The wordmark row.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 16
            spacing: 6

            MRVLogoTile {
                size: 22
            }
            Text {
                text: "Murvane"
                textFormat: Text.PlainText
                color: MRVTheme.ink
                font.pointSize: MRVTheme.points(15)
                font.weight: Font.Bold
                font.letterSpacing: -0.15
                Accessible.ignored: true
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 2
            }
            ChipButton {
                objectName: "appearanceToggle"
                text: sidebar.model.appearanceLabel
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: sidebar.model.appearanceSymbol
                        size: 14
                        color: MRVTheme.muted
                    }
                }
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: sidebar.model.appearanceLabel
                onClicked: sidebar.model.toggleAppearance()
            }
            // Closing the window keeps Murvane running; this ends it, as the tray's Quit does.
            ChipButton {
                objectName: "quitButton"
                text: "Quit Murvane"
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "power"
                        size: 14
                        color: MRVTheme.muted
                    }
                }
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Quit Murvane (Ctrl+Q)"
                onClicked: sidebar.model.quit()
            }
        }

        Repeater {
            model: sidebar.model.items

            SidebarNavRow {
                required property var modelData
                Layout.fillWidth: true
                objectName: "nav-" + modelData.section
                text: modelData.title
                symbol: modelData.symbol
                selected: sidebar.model.selectedRow === modelData.section
                onClicked: sidebar.model.clickRow(modelData.section)
            }
        }

        Item {
            Layout.fillHeight: true
        }

        SidebarStatusCard {
            objectName: "statusCard"
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            model: sidebar.model
        }

        SidebarAccountRow {
            objectName: "accountRow"
            Layout.fillWidth: true
            model: sidebar.model
        }
    }
}
