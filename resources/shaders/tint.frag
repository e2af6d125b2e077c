#version 440
// A drawing in one colour: `source`'s coverage (alpha) painted with `tint`. Premultiplied output.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 tint; // not premultiplied
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    fragColor = vec4(tint.rgb * tint.a, tint.a) * texture(source, qt_TexCoord0).a * qt_Opacity;
}
