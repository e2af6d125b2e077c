#pragma once
// How speech becomes text, and so which clean-up prompt family a take gets.

#include "Support/RawEnum.h"

namespace murvane {

enum class LanguageMode { autoEn, en, hi, hiEn, sameLanguage };

constexpr auto rawValueTable(LanguageMode)
{
    return std::array{
        RawCase{LanguageMode::autoEn, "auto-en"},
        RawCase{LanguageMode::en, "en"},
        RawCase{LanguageMode::hi, "hi"},
        RawCase{LanguageMode::hiEn, "hi-en"},
        RawCase{LanguageMode::sameLanguage, "same"},
    };
}

} // namespace murvane
