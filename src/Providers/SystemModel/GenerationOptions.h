#pragma once
// How the on-device model samples a reply. Every field unset means the model's own defaults,
// which is what clean-up asks for.

#include <optional>

namespace murvane {

struct GenerationOptions {
    enum class SamplingMode { greedy, random };

    std::optional<SamplingMode> sampling;
    std::optional<double> temperature;
    std::optional<int> maximumResponseTokens;

    bool operator==(const GenerationOptions &) const = default;
};

} // namespace murvane
