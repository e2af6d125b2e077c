#pragma once
// Cleans one take with a hosted model through a chat-completions API (xAI or Groq). Never fails a
// dictation: every problem is logged and answered with the raw text. Built fresh for each take;
// the only state that outlives it is the shared rate-limit gate.

#include "Cleanup/AppToneCategory.h"
#include "Settings/CleanupEngine.h"
#include "Settings/CleanupLevel.h"
#include "Cleanup/CleanupQuotaGate.h"
#include "Cleanup/CleanupTransport.h"
#include "Cleanup/TextCleaning.h"
#include "Network/HttpClient.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace murvane {

class KeychainStore;
class Preferences;

class CleanerClient final : public TextCleaning {
public:
    CleanerClient(QString apiKey, QString model, std::optional<QString> fallbackModel, CleanupLevel level,
                  QStringList vocabulary, QString notes, CleanupEngine engine,
                  std::shared_ptr<CleanupQuotaGate> quotaGate, AppToneCategory appTone, const HttpClient &session,
                  CleanupTransport transport = {});

    // The client a take of a hosted engine gets: the engine's keychain secret, its model (xAI:
    // the "cleanerModel" setting) and fallback. Nothing for the on-device engine.
    static std::unique_ptr<CleanerClient> forEngine(CleanupEngine engine, KeychainStore &keychain,
                                                    const Preferences &preferences, CleanupLevel level,
                                                    QStringList vocabulary, QString notes,
                                                    std::shared_ptr<CleanupQuotaGate> quotaGate,
                                                    AppToneCategory appTone, const HttpClient &session,
                                                    CleanupTransport transport = {});

    // Blocking; never on the network thread.
    QString clean(const QString &rawText, LanguageMode mode, CleanerStyle style) override;

private:
    struct AttemptOutcome {
        QString text;                      // finished: the text to hand back
        std::optional<int> unavailableStatus; // set: the provider says the model is gone
    };

    AttemptOutcome attempt(const QString &model, const QString &rawText, const QString &systemPrompt);

    const QString m_apiKey;
    const QString m_model;
    const std::optional<QString> m_fallbackModel;
    const CleanupLevel m_level;
    const QStringList m_vocabulary;
    const QString m_notes;
    const CleanupEngine m_engine;
    const std::shared_ptr<CleanupQuotaGate> m_quotaGate;
    const AppToneCategory m_appTone;
    HttpClient m_session;
    const CleanupTransport m_transport;
};

} // namespace murvane
