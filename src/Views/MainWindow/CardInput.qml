import QtQuick
import QtQuick.Templates as T
import Murvane

// CardInput { placeholderText; text }: the welcome card's text input: 13 px ink text on the card
// colour inside a 1 px line border, radius 8; no focus ring and no icon. Disabled: faded, on a grey
// fill.
T.TextField {
    id: input

    implicitWidth: 200
    implicitHeight: Math.max(contentHeight, placeholder.implicitHeight) + topPadding + bottomPadding
    leftPadding: 11
    rightPadding: 11
    topPadding: 9
    bottomPadding: 9
    verticalAlignment: TextInput.AlignVCenter
    font.pointSize: MRVTheme.points(13)
    color: MRVTheme.ink
    placeholderTextColor: MRVTheme.muted
    selectionColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).fill
    selectedTextColor: MRVTheme.hero(HeroTone.HeroTone.transcribing).ink
    selectByMouse: true
    opacity: enabled ? 1 : 0.6
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText

    // Disabled, it is filled like the disabled "Sign in": plainly not a place to type.
    background: Rectangle {
        radius: 8
        color: input.enabled ? MRVTheme.card : MRVTheme.pillBg
        border.width: 1
        border.color: MRVTheme.line
    }

    // T.TextField draws its placeholder only when a style supplies one.
    Text {
        id: placeholder
        x: input.leftPadding
        width: input.width - input.leftPadding - input.rightPadding
        height: input.height
        verticalAlignment: Text.AlignVCenter
        text: input.placeholderText
        textFormat: Text.PlainText
        font: input.font
        color: input.placeholderTextColor
        elide: Text.ElideRight
        visible: input.length === 0 && input.preeditText.length === 0
    }
}
