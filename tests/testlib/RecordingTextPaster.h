#pragma once
// A paster that only remembers what it was given.

#include "Injection/TextPasting.h"

#include <QStringList>

namespace murvane::test {

class RecordingTextPaster final : public TextPasting {
public:
    PasteOutcome paste(const QString &text) override
    {
        pasted.append(text);
        return outcome;
    }

    PasteOutcome outcome = PasteOutcome::pasting;
    QStringList pasted;
};

} // namespace murvane::test
