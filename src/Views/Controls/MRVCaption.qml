import QtQuick
import Murvane

// MRVCaption { text }: a small secondary line: 11 px regular in muted.
Text {
    font.pointSize: MRVTheme.points(11)
    font.weight: Font.Normal
    color: MRVTheme.muted
    textFormat: Text.PlainText
}
