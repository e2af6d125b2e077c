import QtQuick

// TintEffect { source; color }: the drawing in `source` in one colour, keeping its shape and
// edges.
ShaderEffect {
    property var source
    property color color: "black"
    property vector4d tint: Qt.vector4d(color.r, color.g, color.b, color.a)

    fragmentShader: "qrc:/murvane/shaders/tint.frag.qsb"
}
