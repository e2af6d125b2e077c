#version 440
// The item drawn into `source`, cut to a rounded rectangle of its own size with antialiased edges.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 rectSize;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

float roundedBox(vec2 p, vec2 b, float r)
{
    vec2 q = abs(p) - b + r;
    return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

void main()
{
    vec2 halfSize = rectSize * 0.5;
    float d = roundedBox((qt_TexCoord0 - 0.5) * rectSize, halfSize, min(radius, min(halfSize.x, halfSize.y)));
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * coverage * qt_Opacity;
}
