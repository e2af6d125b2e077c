import QtQuick
import QtQuick.Templates as T

// FocusReturn { popup; fallback }: when the popup closes (Escape, a choice, a click outside), the
// keyboard focus goes back to the control that had it when the popup opened, or to fallback when
// that one can no longer take it (e.g. a button the popup's action disabled).
QtObject {
    id: focusReturn

    required property T.Popup popup
    property Item fallback: null
    property Item opener: null

    readonly property Connections watch: Connections {
        target: focusReturn.popup
        function onAboutToShow() {
            const window = focusReturn.popup.parent ? focusReturn.popup.parent.Window.window : null
            focusReturn.opener = window ? window.activeFocusItem : null
        }
        function onClosed() {
            const opener = focusReturn.opener
            const back = opener && opener.visible && opener.enabled ? opener : focusReturn.fallback
            focusReturn.opener = null
            if (back)
                back.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
