#pragma once
// A set of phrase rules that the dictation session runs over a transcript (shortcuts first,
// then replacements).

#include <QString>

namespace murvane {

class CorrectionsApplying {
public:
    virtual ~CorrectionsApplying() = default;

    // Never fails; a set without rules gives the text back unchanged.
    virtual QString apply(const QString &text) const = 0;
};

} // namespace murvane
