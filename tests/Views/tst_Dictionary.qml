import QtQuick
import QtQuick.Controls
import QtTest
import Murvane

// The dictionary page over a fresh state: Return in the add row, the focus going back to the first
// field, the cards' remove button with its undo, and a removed card leaving with or without motion.
Item {
    id: host

    width: 760
    height: 600

    Component {
        id: pageComponent

        CaptionsDictionaryView {
            width: 760
            height: 600
        }
    }

    TestCase {
        name: "Dictionary"
        when: windowShown

        // The page; writing the data file named `blocked` fails.
        function make(blocked) {
            const shell = mainWindowFixture.createShell({section: "dictionary"})
            if (blocked)
                verify(mainWindowFixture.blockFile(blocked))
            const page = createTemporaryObject(pageComponent, host, {appState: shell.appState})
            verify(page !== null)
            return page
        }

        function cleanup() {
            MRVTheme.reduceMotion = false
        }

        // The card drawing `text`, a leaving one included; null when none shows it.
        function cardShowing(page, text) {
            const items = [page.contentItem]
            while (items.length > 0) {
                const item = items.pop()
                if (item.primary === text && item.visible)
                    return item
                for (let i = 0; i < item.children.length; ++i)
                    items.push(item.children[i])
            }
            return null
        }

        function named(item, name) {
            const found = findChild(item, name)
            verify(found !== null, name + " is shown")
            return found
        }

        function showTab(page, index) {
            mouseClick(named(page, "pillTab" + index))
            waitForRendering(page)
        }

        function cardTexts(page) {
            const texts = []
            for (let i = 0; i < page.dictionary.terms.count; ++i)
                texts.push(named(page, "termCard" + i).primary)
            return texts
        }

        // An entry too long for its card is cut with "…" and shows in full on hover.
        function test_cutEntryShowsInFullOnHover() {
            const page = make()
            const first = named(page, "addPrimary")
            const longText = "Pneumonoultramicroscopicsilicovolcanoconiosis".repeat(4)
            first.forceActiveFocus()
            first.text = longText
            keyClick(Qt.Key_Return)
            tryCompare(page.dictionary.terms, "count", 1)
            const card = named(page, "termCard0")
            tryVerify(() => named(card, "termPrimary").truncated)
            mouseMove(card, 20, card.height / 2)
            tryVerify(() => card.ToolTip.visible, 2000)
            compare(card.ToolTip.text, longText)
        }

        function test_returnInTheOnlyFieldAddsAWord() {
            const page = make()
            const first = named(page, "addPrimary")
            verify(!named(page, "addSecondary").visible)
            first.forceActiveFocus()
            first.text = "Ravindel"
            keyClick(Qt.Key_Return)
            tryCompare(page.dictionary.terms, "count", 1)
            compare(cardTexts(page), ["Ravindel"])
            compare(first.text, "")
            verify(first.activeFocus)
        }

        function test_returnMovesToTheSecondFieldThenAdds_data() {
            return [
                {tag: "replacement", tab: 1, primary: "scalpel", secondary: "Scalper"},
                {tag: "shortcut", tab: 2, primary: "my address", secondary: "1 Main St"},
            ]
        }

        function test_returnMovesToTheSecondFieldThenAdds(data) {
            const page = make()
            showTab(page, data.tab)
            const first = named(page, "addPrimary")
            const second = named(page, "addSecondary")
            verify(second.visible)
            compare(second.Accessible.name, page.dictionary.secondaryPlaceholder)
            first.forceActiveFocus()
            first.text = data.primary
            second.text = data.secondary
            keyClick(Qt.Key_Return)
            verify(second.activeFocus)
            compare(page.dictionary.terms.count, 0) // both filled, still nothing added
            keyClick(Qt.Key_Return)
            tryCompare(page.dictionary.terms, "count", 1)
            compare(named(page, "termCard0").secondary, data.secondary)
            compare(first.text, "")
            compare(second.text, "")
            verify(first.activeFocus)
        }

        function test_blankTextsAreNotHandedOn() {
            const page = make()
            showTab(page, 2)
            const first = named(page, "addPrimary")
            const second = named(page, "addSecondary")
            const button = named(page, "addButton")
            first.text = "brb"
            second.text = " \t "
            verify(!button.enabled)
            compare(button.opacity, 0.4)
            second.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(page.dictionary.terms.count, 0)
            compare(first.text, "brb") // kept for the user to finish
            second.text = "be right back"
            verify(button.enabled)
            compare(button.opacity, 1.0)
            mouseClick(button)
            tryCompare(page.dictionary.terms, "count", 1)
        }

        // A term is listed although its file could not be written: the error reaches screen
        // readers as an alert, and the add row is cleared, so the next term is not typed onto it.
        function test_failedWriteListsTheTermAndClearsTheRow_data() {
            return [
                {tag: "words", tab: 0, file: "manual-hints.json", terms: [["Ravindel", ""], ["Okonkwo", ""]],
                 cards: ["Okonkwo", "Ravindel"]},
                {tag: "replacements", tab: 1, file: "corrections.json", terms: [["scalpel", "Scalper"], ["Teh", "The"]],
                 cards: ["scalpel", "Teh"]},
            ]
        }
        function test_failedWriteListsTheTermAndClearsTheRow(data) {
            const page = make(data.file)
            showTab(page, data.tab)
            const first = named(page, "addPrimary")
            const second = named(page, "addSecondary")
            first.forceActiveFocus()
            for (const [primary, secondary] of data.terms) {
                verify(first.activeFocus)
                for (const key of primary)
                    keyClick(key)
                keyClick(Qt.Key_Return)
                if (secondary.length > 0) {
                    for (const key of secondary)
                        keyClick(key)
                    keyClick(Qt.Key_Return)
                }
                compare(first.text, "")
                compare(second.text, "")
            }
            compare(cardTexts(page), data.cards)
            const error = named(page, "fileError")
            tryVerify(() => error.visible)
            verify(error.text.indexOf(data.file) >= 0, error.text)
            compare(error.Accessible.role, Accessible.AlertMessage)
            compare(error.Accessible.name, error.text)
        }

        function test_cardRemoveButtonOffersUndo() {
            const page = make()
            for (const word of ["Okonkwo", "Siobhán", "Ravindel"])
                page.dictionary.add(word, "")
            waitForRendering(page)
            compare(cardTexts(page), ["Ravindel", "Siobhán", "Okonkwo"])
            const card = named(page, "termCard1")
            const remove = named(card, "removeButton")
            compare(remove.Accessible.name, "Remove Siobhán")
            mouseClick(remove)
            tryCompare(page.dictionary.terms, "count", 2)
            compare(cardTexts(page), ["Ravindel", "Okonkwo"])
            verify(named(page, "undoLine").visible)
            compare(named(page, "undoMessage").text, "Removed “Siobhán”.")
            tryCompare(named(page, "undoLine"), "opacity", 1) // fully in before it is clicked
            mouseClick(named(page, "undoButton"))
            tryCompare(page.dictionary.terms, "count", 3)
            compare(cardTexts(page), ["Ravindel", "Siobhán", "Okonkwo"])
            tryVerify(() => !named(page, "undoLine").visible)
        }

        function test_removedCardLeaves_data() {
            return [
                {tag: "reduce motion", reduceMotion: true},
                {tag: "animated", reduceMotion: false},
            ]
        }

        function test_removedCardLeaves(data) {
            MRVTheme.reduceMotion = data.reduceMotion
            const page = make()
            for (const word of ["Okonkwo", "Siobhán", "Ravindel"])
                page.dictionary.add(word, "")
            waitForRendering(page)
            mouseClick(named(named(page, "termCard1"), "removeButton"))
            compare(page.dictionary.terms.count, 2)
            compare(cardTexts(page), ["Ravindel", "Okonkwo"])
            const undoLine = named(page, "undoLine")
            if (data.reduceMotion) {
                compare(cardShowing(page, "Siobhán"), null)
                compare(undoLine.opacity, 1)
                return
            }
            const leaving = cardShowing(page, "Siobhán")
            verify(leaving !== null, "the removed card is still drawn while it fades")
            verify(undoLine.opacity < 1)
            tryVerify(() => leaving.opacity < 1 && leaving.scale < 1)
            tryVerify(() => cardShowing(page, "Siobhán") === null)
            tryCompare(undoLine, "opacity", 1)
        }

        function test_searchShowsWhatMatches() {
            const page = make()
            page.dictionary.add("Café", "")
            page.dictionary.add("Okonkwo", "")
            const search = named(page, "searchText")
            search.text = "cafe"
            tryCompare(page.dictionary.terms, "count", 1)
            search.text = "zzz"
            tryCompare(named(page, "emptyText"), "text", "Nothing matches “zzz”.")
            verify(named(page, "emptyText").visible)
        }
    }
}
