import QtQuick
import Murvane

// PillButton { text; filled; destructive; onClicked }: a chip button wearing the pill look.
ChipButton {
    id: button

    property bool filled: false
    property bool destructive: false

    contentItem: MRVPill {
        text: button.text
        filled: button.filled
        destructive: button.destructive
    }
}
