#pragma once
// The kind of application a take's text goes into; picks the tone line and the technical style.

#include "Support/RawEnum.h"

namespace murvane {

enum class AppToneCategory { chat, email, docs, code, general };

constexpr auto rawValueTable(AppToneCategory)
{
    return std::array{
        RawCase{AppToneCategory::chat, "chat"},
        RawCase{AppToneCategory::email, "email"},
        RawCase{AppToneCategory::docs, "docs"},
        RawCase{AppToneCategory::code, "code"},
        RawCase{AppToneCategory::general, "general"},
    };
}

} // namespace murvane
