#pragma once
// The clean-up of a take that needs none (the server already cleaned it): the text as it came.

#include "Cleanup/TextCleaning.h"

namespace murvane {

class PassthroughCleaner final : public TextCleaning {
public:
    QString clean(const QString &rawText, LanguageMode, CleanerStyle) override { return rawText; }
};

} // namespace murvane
