#pragma once
// The function keys F1 to F19 with their stored key codes (the macOS virtual key codes, which the
// settings keep), in label order.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace murvane {

struct FunctionKeyCatalog final {
    struct Row {
        std::string_view label;
        std::int64_t keyCode;
    };

    static constexpr std::array<Row, 19> all{{
        {"F1", 122}, {"F2", 120}, {"F3", 99},   {"F4", 118},  {"F5", 96},   {"F6", 97},   {"F7", 98},
        {"F8", 100}, {"F9", 101}, {"F10", 109}, {"F11", 103}, {"F12", 111}, {"F13", 105}, {"F14", 107},
        {"F15", 113}, {"F16", 106}, {"F17", 64}, {"F18", 79},  {"F19", 80},
    }};

    static std::optional<QString> label(std::int64_t keyCode);
};

} // namespace murvane
