#pragma once
// One conversation with the on-device language model, opened with fixed instructions. Created,
// used and dropped within one clean-up call.

#include "Providers/SystemModel/GenerationOptions.h"
#include "Support/Result.h"

#include <QString>

namespace murvane {

class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;

    // Blocking. The generated text, or the model's description of why it produced none.
    virtual Result<QString, QString> respond(const QString &prompt, const GenerationOptions &options) = 0;
};

} // namespace murvane
