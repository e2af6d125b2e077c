/*
 * Supplies the process-wide default model: one that reports itself unavailable and never opens a
 * session.
 */
#include "Providers/SystemModel/SystemLanguageModel.h"

namespace murvane {

namespace {

class UnavailableLanguageModel final : public SystemLanguageModel {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<LanguageModelSession> makeSession(UseCase, Guardrails, const QString &) override { return {}; }
};

} // namespace

std::shared_ptr<SystemLanguageModel> SystemLanguageModel::systemDefault()
{
    // A function-local static is initialised once, so every caller shares one instance.
    static const std::shared_ptr<SystemLanguageModel> model = std::make_shared<UnavailableLanguageModel>();
    return model;
}

} // namespace murvane
