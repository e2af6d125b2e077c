import QtQuick
import Murvane

// PillButton { text; filled; onClicked }: a chip button wearing the pill look.
ChipButton {
    id: button

    property bool filled: false

    contentItem: MRVPill {
        text: button.text
        filled: button.filled
    }
}
