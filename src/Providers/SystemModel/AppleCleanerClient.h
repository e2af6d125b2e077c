#pragma once
// Cleans a take with the on-device language model, without any network service. Never fails a
// dictation: every problem returns the raw text.

#include "Settings/CleanupLevel.h"
#include "Providers/SystemModel/SystemLanguageModel.h"
#include "Cleanup/TextCleaning.h"

#include <QStringList>

#include <memory>

namespace murvane {

class AppleCleanerClient final : public TextCleaning {
public:
    AppleCleanerClient(CleanupLevel level, QStringList vocabulary, QString notes,
                       std::shared_ptr<SystemLanguageModel> model = SystemLanguageModel::systemDefault());

    // `style` is not used: the on-device instructions have no technical variant.
    QString clean(const QString &rawText, LanguageMode mode, CleanerStyle style) override;

private:
    const CleanupLevel m_level;
    const QStringList m_vocabulary;
    const QString m_notes;
    const std::shared_ptr<SystemLanguageModel> m_model;
};

} // namespace murvane
