#pragma once
// The system's on-device language model. Linux offers none, so the default model reports itself
// unavailable and the on-device clean-up passes text through; tests install a fake.

#include "Providers/SystemModel/LanguageModelSession.h"

#include <QString>

#include <memory>

namespace murvane {

class SystemLanguageModel {
public:
    enum class UseCase { general, contentTagging };
    enum class Guardrails { standard, permissiveContentTransformations };

    virtual ~SystemLanguageModel() = default;

    virtual bool isAvailable() const = 0;
    // A session without tools; nothing when the model cannot open one.
    virtual std::unique_ptr<LanguageModelSession> makeSession(UseCase useCase, Guardrails guardrails,
                                                              const QString &instructions) = 0;

    // The process's model: on Linux one that is never available.
    static std::shared_ptr<SystemLanguageModel> systemDefault();
};

} // namespace murvane
