import QtQuick
import Murvane

// PageClock { view; onTriggered }: the minute clock of a page that shows the time of day (days,
// streaks, day titles). It runs only while the page can be seen, and ticks once as the page is
// seen again after a pause, so what it shows is never a pause behind.
Timer {
    id: clock

    required property Item view
    property bool missed: false

    interval: 60000
    repeat: true
    running: clock.view.visible && clock.view.OnScreen.shown
    onRunningChanged: {
        if (!running) {
            missed = true
        } else if (missed) {
            missed = false
            clock.triggered()
        }
    }
}
