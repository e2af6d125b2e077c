#version 440
// "siriWave": a few luminous, translucent strands across the rectangle. Amplitude scales the
// whole wave, energy (the voice) lifts the strands and widens their glow, phase moves them, and
// the tint pulls every strand toward one colour. Output is premultiplied; outside the strands
// the rectangle stays transparent.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 rectSize;
    float phase;
    float amplitude;
    float energy;
    float tintR;
    float tintG;
    float tintB;
    float tintStrength;
};

const float PI = 3.14159265;
const int STRANDS = 4;

// Per strand: cycles across the width, phase rate, phase offset, share of the height.
const vec4 shapes[STRANDS] = vec4[](
    vec4(1.15, 5.2, 0.0, 1.00),
    vec4(1.65, -4.1, 1.9, 0.80),
    vec4(2.20, 6.3, 3.7, 0.60),
    vec4(0.80, -3.3, 5.1, 0.45));

const vec3 colours[STRANDS] = vec3[](
    vec3(0.20, 0.78, 1.00),
    vec3(0.98, 0.32, 0.78),
    vec3(0.42, 0.40, 1.00),
    vec3(0.25, 1.00, 0.80));

void main()
{
    vec2 p = qt_TexCoord0 * rectSize;
    float x = qt_TexCoord0.x;
    float halfHeight = 0.5 * rectSize.y;

    // Ends pinned to the centre line, full swing in the middle.
    float envelope = pow(sin(PI * x), 2.0);
    float edgeFade = smoothstep(0.0, 0.08, x) * smoothstep(1.0, 0.92, x);
    float lift = amplitude * (0.28 + 0.72 * energy);
    float visible = smoothstep(0.0, 0.02, amplitude);
    vec3 tint = vec3(tintR, tintG, tintB);

    vec3 colour = vec3(0.0);
    float weight = 0.0;
    float transmit = 1.0;
    float core = 0.0;
    for (int i = 0; i < STRANDS; ++i) {
        vec4 s = shapes[i];
        // Each strand breathes on its own, so they cross and part instead of moving as one.
        float breathe = 0.75 + 0.25 * sin(phase * (1.3 + 0.4 * float(i)) + s.z);
        float y = halfHeight + (halfHeight - 6.0) * lift * s.w * breathe * envelope
                  * sin(2.0 * PI * s.x * x + phase * s.y + s.z);
        float d = abs(p.y - y);
        float width = 1.1 + 1.6 * energy + 0.6 * amplitude;
        float line = exp(-(d * d) / (2.0 * width * width));
        float halo = exp(-d / (4.0 + 10.0 * energy)) * 0.35;
        float g = clamp(line + halo, 0.0, 1.0) * edgeFade * visible;
        vec3 c = mix(colours[i], tint, tintStrength);
        colour += c * g;
        weight += g;
        transmit *= 1.0 - 0.9 * g;
        core = max(core, line * edgeFade * visible);
    }

    float alpha = 1.0 - transmit;
    vec3 base = weight > 0.0 ? colour / weight : vec3(0.0);
    // A hot, nearly white core where a strand is densest.
    base = mix(base, vec3(1.0), 0.45 * core * core);
    alpha *= qt_Opacity;
    fragColor = vec4(base * alpha, alpha);
}
