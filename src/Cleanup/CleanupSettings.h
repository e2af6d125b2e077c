#pragma once
// The stored clean-up choices: how hard the model may edit, how speech becomes text, and which
// model service cleans.

#include "Support/RawEnum.h"

namespace murvane {

enum class CleanupLevel { off, light, medium, high };

constexpr auto rawValueTable(CleanupLevel)
{
    return std::array{
        RawCase{CleanupLevel::off, "off"},
        RawCase{CleanupLevel::light, "light"},
        RawCase{CleanupLevel::medium, "medium"},
        RawCase{CleanupLevel::high, "high"},
    };
}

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

enum class CleanupEngine { grok, groq, apple };

constexpr auto rawValueTable(CleanupEngine)
{
    return std::array{
        RawCase{CleanupEngine::grok, "grok"},
        RawCase{CleanupEngine::groq, "groq"},
        RawCase{CleanupEngine::apple, "apple"},
    };
}

} // namespace murvane
