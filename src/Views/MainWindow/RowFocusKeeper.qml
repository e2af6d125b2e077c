import QtQuick
import Murvane

// RowFocusKeeper { rows; view; rowAt(index, make) → the dictation's CueRow or null; fallback;
// takeLanding }: when the row holding the keyboard focus leaves the list (its edit took it out of
// the search, Delete, a new dictation past Home's twenty or the history's cap), the focus goes to
// the row that took its place, or the one before it when it was the last, or to fallback when no
// dictation is left; never back to the window's first control. While a take's text is on its way
// to the cursor (takeLanding), it goes to the list instead of fallback: the paste would land in the
// field over what the user typed there. rowAt(index, false) gives only a row that exists; with
// make, the list builds it.
QtObject {
    id: keeper

    required property HistoryRowsModel rows
    required property Item view
    required property var rowAt
    property Item fallback: null
    property bool takeLanding: false

    // Where the focused row stood, until the focus is placed again; -1 otherwise.
    property int place: -1

    readonly property Connections rowsWatch: Connections {
        target: keeper.rows
        function onRowsAboutToBeRemoved(parent, first, last) {
            const window = keeper.view.Window.window
            const focused = window ? window.activeFocusItem : null
            if (!focused || keeper.place >= 0)
                return
            for (let i = first; i <= last; ++i) {
                if (keeper.holds(keeper.rowAt(i, false), focused)) {
                    keeper.place = first
                    return
                }
            }
        }
        // Once the removal and the focus change it may be part of have run through.
        function onRowsRemoved() {
            if (keeper.place >= 0)
                Qt.callLater(keeper.placeFocus)
        }
    }

    function holds(row, item) {
        for (let up = item; row && up; up = up.parent) {
            if (up === row)
                return true
        }
        return false
    }

    function placeFocus() {
        const place = keeper.place
        keeper.place = -1
        const index = keeper.rows.dictationRowNear(place)
        const row = index >= 0 ? keeper.rowAt(index, true) : null
        const next = row || (keeper.takeLanding ? keeper.view : keeper.fallback)
        if (next)
            next.forceActiveFocus(Qt.OtherFocusReason)
    }
}
