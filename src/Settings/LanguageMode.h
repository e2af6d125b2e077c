#pragma once
// How speech becomes text, and so which clean-up prompt family a take gets.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::LanguageMode.
namespace LanguageModeEnum {
Q_NAMESPACE

enum class LanguageMode { autoEn, en, hi, hiEn, sameLanguage };
Q_ENUM_NS(LanguageMode)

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

} // namespace LanguageModeEnum

using LanguageModeEnum::LanguageMode;

} // namespace murvane
