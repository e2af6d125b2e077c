import QtQuick
import QtQuick.Controls
import QtTest
import Murvane

// The search field, the settings row and card, the page header, the key cap and the select menu.
TestCase {
    name: "Forms"
    when: windowShown
    visible: true
    width: 700
    height: 500

    Component {
        id: searchComponent
        Item {
            width: 600
            height: 40
            property alias field: field
            SearchField {
                id: field
                prompt: "Search words"
            }
        }
    }

    Component {
        id: cardComponent
        SettingsCard {
            width: 500
            property alias conditional: conditional
            SettingsRow { title: "One" }
            SettingsRow { id: conditional; title: "Two"; visible: false }
            SettingsRow { title: "Three"; description: "An explanation" }
            SettingsRow { title: "Four" }
        }
    }

    Component {
        id: singleCardComponent
        SettingsCard {
            width: 300
            SettingsRow { title: "Only" }
        }
    }

    Component {
        id: mixedCardComponent
        SettingsCard {
            width: 400
            SettingsRow { objectName: "row"; title: "Row" }
            Rectangle { objectName: "narrow"; implicitWidth: 100; implicitHeight: 20 }
        }
    }

    Component {
        id: rowComponent
        SettingsRow {
            width: 600
            title: "Language"
            Rectangle {
                objectName: "control"
                implicitWidth: 120
                implicitHeight: 24
            }
        }
    }

    Component {
        id: headerComponent
        PageHeader {
            width: 600
            title: "Dictionary"
            description: "Words and phrases Murvane should know."
            Rectangle { objectName: "first"; implicitWidth: 60; implicitHeight: 20 }
            Rectangle { objectName: "second"; implicitWidth: 40; implicitHeight: 30 }
        }
    }

    Component {
        id: emptyHeaderComponent
        PageHeader {
            width: 600
            title: "Settings"
            description: "How Murvane listens and writes."
        }
    }

    Component {
        id: menuComponent
        SelectMenu {
            x: 20
            y: 20
            label: "English (United States)"
            MenuItem { text: "English"; checkable: true; checked: true }
            MenuItem { text: "German"; enabled: false }
        }
    }

    Component {
        id: keycapComponent
        KeycapView { label: "⌥ left" }
    }

    function test_searchFieldKeepsItsWidth() {
        const holder = createTemporaryObject(searchComponent, this)
        compare(holder.field.width, 240)
        holder.width = 100
        compare(holder.field.width, 240)
    }

    function test_clearButtonFollowsTheQuery() {
        const holder = createTemporaryObject(searchComponent, this)
        const search = holder.field
        const clear = findChild(search, "clearSearch")
        const input = findChild(search, "searchText")
        verify(!clear.visible)
        input.forceActiveFocus()
        keyClick(Qt.Key_A)
        compare(search.text, "a")
        verify(clear.visible)
        keyClick(Qt.Key_Backspace)
        compare(search.text, "")
        verify(!clear.visible)

        keyClick(Qt.Key_Space)
        verify(clear.visible) // only spaces is not empty
        mouseClick(clear)
        compare(search.text, "")
        verify(!clear.visible)

        search.text = "from the page"
        verify(clear.visible)
        search.text = ""
        verify(!clear.visible)
    }

    function test_searchFieldAccessibility() {
        const holder = createTemporaryObject(searchComponent, this)
        const clear = findChild(holder.field, "clearSearch")
        compare(clear.Accessible.role, Accessible.Button)
        compare(clear.Accessible.name, "Clear search")
        const input = findChild(holder.field, "searchText")
        compare(input.Accessible.role, Accessible.EditableText)
        compare(input.Accessible.name, "Search words")
    }

    function visibleDividers(card) {
        const found = []
        const look = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "settingsDivider" && child.visible)
                    found.push(child)
                look(child)
            }
        }
        look(card)
        return found
    }

    // n visible entries: n - 1 lines, each edge to edge in the gap above its entry.
    function test_cardDividers() {
        const card = createTemporaryObject(cardComponent, this)
        waitForRendering(card)
        let dividers = visibleDividers(card)
        compare(dividers.length, 2)
        for (const divider of dividers) {
            compare(divider.width, card.width)
            compare(divider.height, 1)
            verify(Qt.colorEqual(divider.color, MRVTheme.line))
        }
        const heightWithout = card.implicitHeight
        card.conditional.visible = true
        tryVerify(() => visibleDividers(card).length === 3)
        tryVerify(() => card.implicitHeight > heightWithout)

        const single = createTemporaryObject(singleCardComponent, this)
        compare(visibleDividers(single).length, 0)
    }

    // Rows span the card; an entry that does not stretch sits in the middle.
    function test_cardEntriesWidths() {
        const card = createTemporaryObject(mixedCardComponent, this)
        waitForRendering(card)
        const row = findChild(card, "row")
        const narrow = findChild(card, "narrow")
        compare(row.width, card.width)
        compare(narrow.width, 100)
        compare(narrow.mapToItem(card, 0, 0).x, (card.width - 100) / 2)
    }

    function test_rowWithoutDescriptionHasNoLine() {
        const row = createTemporaryObject(rowComponent, this)
        const description = findChild(row, "settingsRowDescription")
        verify(!description.visible)
        const title = findChild(row, "settingsRowTitle")
        // 12 px above and below the title only.
        compare(row.implicitHeight, Math.max(title.implicitHeight, 24) + 24)
    }

    function test_rowPlacesItsControl() {
        const row = createTemporaryObject(rowComponent, this)
        const control = findChild(row, "control")
        const slot = findChild(row, "settingsRowControl")
        waitForRendering(row)
        // Trailing edge, at its own size.
        compare(control.width, 120)
        compare(slot.mapToItem(row, 0, 0).x + slot.width, row.width - 14)

        row.stacked = true
        row.description = "A long explanation that goes on well past three hundred pixels so that it must wrap onto a second line at least"
        waitForRendering(row)
        const description = findChild(row, "settingsRowDescription")
        verify(description.width <= 300)
        verify(description.lineCount > 1)
        const texts = findChild(row, "settingsRowTexts")
        const slotTop = slot.mapToItem(row, 0, 0)
        compare(slotTop.x, 14)
        compare(slotTop.y, texts.mapToItem(row, 0, 0).y + texts.height + 8)
    }

    function test_headerActionsSitTrailing() {
        const header = createTemporaryObject(headerComponent, this)
        waitForRendering(header)
        const first = findChild(header, "first")
        const second = findChild(header, "second")
        const firstRight = first.mapToItem(header, first.width, 0).x
        compare(second.mapToItem(header, 0, 0).x - firstRight, 8)
        compare(second.mapToItem(header, second.width, 0).x, header.width)
        // Centred on one line.
        compare(first.mapToItem(header, 0, first.height / 2).y, second.mapToItem(header, 0, second.height / 2).y)
        compare(findChild(header, "pageTitle").Accessible.role, Accessible.Heading)

        const empty = createTemporaryObject(emptyHeaderComponent, this)
        verify(!findChild(empty, "pageActions").visible)
    }

    function test_keycapShowsItsLabel() {
        const keycap = createTemporaryObject(keycapComponent, this)
        const text = findChild(keycap, "keycapText")
        compare(text.text, "⌥ left")
        compare(text.textFormat, Text.PlainText)
        compare(keycap.Accessible.name, "⌥ left")
        // The ledge takes its 1.5 px in the layout.
        const ledge = findChild(keycap, "keycapLedge")
        compare(keycap.implicitHeight, ledge.height + 1.5)
        compare(keycap.implicitWidth, text.implicitWidth + 16)
    }

    // The padding opens the menu too; the label grows the control instead of truncating.
    function test_selectMenuOpensFromItsPadding() {
        const select = createTemporaryObject(menuComponent, this)
        compare(select.Accessible.role, Accessible.ComboBox)
        compare(select.Accessible.name, "English (United States)")
        const label = findChild(select, "selectLabel")
        compare(label.truncated, false)
        compare(label.lineCount, 1)
        const narrow = select.implicitWidth
        select.label = "A much longer language name than before"
        tryVerify(() => select.implicitWidth > narrow)

        mouseClick(select, 3, 3)
        tryVerify(() => select.menu.opened)
        compare(select.menu.count, 2)
        verify(select.menu.itemAt(0).checked)
        verify(!select.menu.itemAt(1).enabled)
        select.menu.close()
        tryVerify(() => !select.menu.visible)
        select.forceActiveFocus()
        keyClick(Qt.Key_Space)
        tryVerify(() => select.menu.opened)
        select.menu.close()
    }
}
