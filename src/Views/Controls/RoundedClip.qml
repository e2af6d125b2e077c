import QtQuick

// RoundedClip { radius } as an item's layer.effect: the item cut to a rounded rectangle of its
// own size.
ShaderEffect {
    property var source
    property real radius: 0
    property size rectSize: Qt.size(width, height)

    fragmentShader: "qrc:/murvane/shaders/roundedclip.frag.qsb"
}
