/*
 * Each text handed to paste or leaveOnClipboard goes into its own public list. paste answers with
 * the public `outcome`, which a test sets beforehand.
 */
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

    PasteOutcome leaveOnClipboard(const QString &text) override
    {
        leftOnClipboard.append(text);
        // Always reports leftOnClipboard, whatever `outcome` holds.
        return PasteOutcome::leftOnClipboard;
    }

    PasteOutcome outcome = PasteOutcome::pasting;
    QStringList pasted;
    QStringList leftOnClipboard;
};

} // namespace murvane::test
