import QtQuick
import QtQuick.Templates as T

// FocusReturn { popup; fallback }: when the popup closes (Escape, a choice, a click outside), the
// keyboard focus goes back to the control that had it before the popup opened, or to fallback when
// that one can no longer take it (e.g. a button the popup's action disabled).
QtObject {
    id: focusReturn

    required property T.Popup popup
    property Item fallback: null
    // The last control with the focus while the popup was closed: by the time the popup says it
    // opens, the focus has already moved into it.
    property Item opener: null

    readonly property QtObject window: popup.parent ? popup.parent.Window.window : null

    readonly property Connections focusWatch: Connections {
        target: focusReturn.window
        function onActiveFocusItemChanged() {
            const item = focusReturn.window.activeFocusItem
            if (!focusReturn.popup.visible && item && item.activeFocusOnTab)
                focusReturn.opener = item
        }
    }

    readonly property Connections closing: Connections {
        target: focusReturn.popup
        function onClosed() {
            const opener = focusReturn.opener
            const back = opener && opener.visible && opener.enabled ? opener : focusReturn.fallback
            if (back)
                back.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
