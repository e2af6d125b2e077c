import QtQuick

// SoftShape { color; radius; softness }: a rounded rectangle the size of the item (a disc when
// the radius is half of it), its edge softened over `softness` pixels each way as if blurred:
// the shadows and glows behind the views. Decoration only.
Item {
    id: shape

    property color color: "black"
    property real radius: 0
    property real softness: 0

    Accessible.ignored: true

    ShaderEffect {
        x: -shape.softness
        y: -shape.softness
        width: shape.width + 2 * shape.softness
        height: shape.height + 2 * shape.softness

        property size effectSize: Qt.size(width, height)
        property size shapeSize: Qt.size(shape.width, shape.height)
        property real radius: shape.radius
        property real softness: shape.softness
        property vector4d color: Qt.vector4d(shape.color.r, shape.color.g, shape.color.b, shape.color.a)

        fragmentShader: "qrc:/murvane/shaders/softshape.frag.qsb"
    }
}
