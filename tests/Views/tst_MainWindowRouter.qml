import QtQuick
import QtTest
import Murvane

TestCase {
    name: "MainWindowRouter"

    // What a sidebar would show: follows the router through its change signal.
    property string shownSection: router.selection

    MainWindowRouter {
        id: router
    }

    SignalSpy {
        id: changes
        target: router
        signalName: "selectionChanged"
    }

    function init() {
        router.selection = "home"
        changes.clear()
    }

    function test_showingASectionNotifiesOnce() {
        compare(shownSection, "home")
        router.selection = "dictionary"
        compare(shownSection, "dictionary")
        compare(changes.count, 1)
        router.selection = "dictionary"
        compare(changes.count, 1)
    }

    function test_unknownSectionChangesNothing() {
        router.selection = "Settings"
        compare(shownSection, "home")
        compare(changes.count, 0)
    }
}
