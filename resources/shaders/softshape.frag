#version 440
// A rounded rectangle (a disc when the radius is half its size) of one colour, its edge softened
// over `softness` pixels on each side, as if blurred: shadows and glows behind the views. The
// effect's own rectangle reaches `softness` beyond the shape's on every side. Premultiplied output.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 effectSize;
    vec2 shapeSize;
    float radius;
    float softness;
    vec4 color; // not premultiplied
};

// Signed distance from `p` to a rounded box of half-size `b` and corner radius `r` around the origin.
float roundedBox(vec2 p, vec2 b, float r)
{
    vec2 q = abs(p) - b + r;
    return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

void main()
{
    vec2 p = (qt_TexCoord0 - 0.5) * effectSize;
    vec2 halfSize = shapeSize * 0.5;
    float d = roundedBox(p, halfSize, min(radius, min(halfSize.x, halfSize.y)));
    float edge = max(softness, 0.5);
    float coverage = 1.0 - smoothstep(-edge, edge, d);
    fragColor = vec4(color.rgb * color.a, color.a) * coverage * qt_Opacity;
}
