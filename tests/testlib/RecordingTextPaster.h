#pragma once
// A paster that only remembers what it was given.

#include "Injection/TextPasting.h"

#include <QStringList>

namespace murvane::test {

class RecordingTextPaster final : public TextPasting {
public:
    bool paste(const QString &text) override
    {
        pasted.append(text);
        return accepts;
    }

    bool accepts = true;
    QStringList pasted;
};

} // namespace murvane::test
