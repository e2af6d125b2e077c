import QtQuick
import QtQuick.Templates as T
import Murvane

// DialogCard { contentItem; fallbackFocus }: a modal card centred over the window, sized by its
// content. It dims what lies behind it, closes on Escape, holds the keyboard focus while open and
// then gives it back to the control that had it (or to fallbackFocus when that one can no longer
// take it, e.g. a button disabled by the dialog's action).
T.Popup {
    id: dialog

    property Item fallbackFocus: null

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 20
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, MRVTheme.dark ? 0.5 : 0.25)
    }

    background: Rectangle {
        radius: 14
        color: MRVTheme.card
        border.width: 1
        border.color: MRVTheme.line
    }

    readonly property FocusReturn focusReturn: FocusReturn {
        popup: dialog
        fallback: dialog.fallbackFocus
    }
}
