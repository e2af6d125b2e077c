import QtQuick
import QtTest
import Murvane

// The theme in a view: the named colours and a tone's colours redraw with the other column when
// the appearance switches; the logo tile's geometry; the card and the two text looks.
TestCase {
    name: "Theme"
    when: windowShown
    visible: true
    width: 300
    height: 200

    Component {
        id: swatches
        Item {
            property color canvas: MRVTheme.canvas
            property color readyFill: MRVTheme.hero(HeroTone.HeroTone.ready).fill
            property color pausedInk: MRVTheme.hero(HeroTone.HeroTone.paused).ink
        }
    }

    Component {
        id: logo
        MRVLogoTile {}
    }

    Component {
        id: cardComponent
        MRVCard {
            contentItem: Rectangle {
                objectName: "cardContent"
                implicitWidth: 120
                implicitHeight: 40
                color: "red"
            }
        }
    }

    function cleanup() {
        MRVTheme.dark = false
    }

    function test_appearanceSwitchRecolours() {
        const item = createTemporaryObject(swatches, this)
        verify(Qt.colorEqual(item.canvas, "#F7F7F9"))
        verify(Qt.colorEqual(item.readyFill, "#7CE8C4"))
        verify(Qt.colorEqual(item.pausedInk, "#33323B"))
        MRVTheme.dark = true
        verify(Qt.colorEqual(item.canvas, "#121216"))
        verify(Qt.colorEqual(item.readyFill, "#2FBF8E"))
        verify(Qt.colorEqual(item.pausedInk, "#C9C8D2"))
        MRVTheme.dark = false
        verify(Qt.colorEqual(item.canvas, "#F7F7F9"))
        verify(Qt.colorEqual(item.readyFill, "#7CE8C4"))
    }

    function test_logoTileGeometry_data() {
        return [{ tag: "22", size: 22 }, { tag: "44", size: 44 }]
    }

    function test_logoTileGeometry(data) {
        const tile = createTemporaryObject(logo, this, { size: data.size })
        const scale = data.size / 22
        compare(tile.width, data.size)
        compare(tile.height, data.size)
        compare(tile.radius, 7 * scale)
        const bar = findChild(tile, "logoBar")
        compare(bar.width, 6 * scale)
        compare(bar.height, 10 * scale)
        compare(bar.radius, 3 * scale)
        compare(bar.x, (data.size - bar.width) / 2)
        compare(bar.y, (data.size - bar.height) / 2)
        verify(Qt.colorEqual(tile.color, MRVTheme.ink))
        verify(Qt.colorEqual(bar.color, MRVTheme.ctaInk))
        verify(tile.Accessible.ignored)
    }

    // No padding of its own: the content reaches the edges and the border lies over it.
    function test_cardTouchesItsContent() {
        const card = createTemporaryObject(cardComponent, this)
        const content = findChild(card, "cardContent")
        compare(card.implicitWidth, 120)
        compare(card.implicitHeight, 40)
        compare(content.x, 0)
        compare(content.y, 0)
        const border = findChild(card, "cardBorder")
        verify(border.z > content.z)
        compare(border.width, card.width)
        compare(border.radius, 14)
        verify(Qt.colorEqual(border.border.color, MRVTheme.line))
    }
}
