import QtQuick
import Murvane

// MRVSectionTitle { text }: a section or group title: 12.5 px semibold in ink.
Text {
    font.pointSize: MRVTheme.points(12.5)
    font.weight: Font.DemiBold
    color: MRVTheme.ink
    textFormat: Text.PlainText
}
