/*
 * Cleans text with the on-device language model in one blocking call. The call passes through
 * several checks in turn: skip, non-Latin passthrough, model availability, session creation, the
 * response, refusal detection and `CleanupGuard`. Any of these can end it early with the raw text,
 * each with its own log line. Every call opens a fresh session with instructions built from the
 * level, vocabulary and notes, then sends a single prompt.
 */
#include "Providers/SystemModel/AppleCleanerClient.h"

#include "Cleanup/CleanupGuard.h"
#include "Cleanup/Prompts.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"

namespace murvane {

namespace {

QString count(const QString &text)
{
    return QString::number(UnicodeText::graphemeCount(text));
}

} // namespace

AppleCleanerClient::AppleCleanerClient(CleanupLevel level, QStringList vocabulary, QString notes,
                                       std::shared_ptr<SystemLanguageModel> model)
    : m_level(level), m_vocabulary(std::move(vocabulary)), m_notes(std::move(notes)), m_model(std::move(model))
{
}

QString AppleCleanerClient::clean(const QString &rawText, LanguageMode mode, CleanerStyle)
{
    const CategoryLog &log = Log::cleaner();
    // Unlike the office cleaner, this skip is logged, with the level and the length.
    if (m_level == CleanupLevel::off || rawText.isEmpty()) {
        log.notice(QStringLiteral("apple cleaner skipped (level=%1 textLen=%2)").arg(rawValue(m_level), count(rawText)));
        return rawText;
    }
    // The on-device model handles non-Latin scripts poorly and tends to translate them.
    if (mode == LanguageMode::hi || mode == LanguageMode::hiEn || Prompts::isPredominantlyNonLatin(rawText)) {
        log.notice(QStringLiteral("apple cleaner passthrough (non-Latin) len=") + count(rawText));
        return rawText;
    }
    // A null model pointer is handled the same as an unavailable model.
    if (!m_model || !m_model->isAvailable()) {
        log.notice(QStringLiteral("apple cleaner unavailable → returning raw"));
        return rawText;
    }

    const QString instructions = Prompts::appleInstructions(m_level, m_vocabulary, m_notes);
    // The session is local to this call and is released when `clean` returns.
    std::unique_ptr<LanguageModelSession> session = m_model->makeSession(
        SystemLanguageModel::UseCase::general, SystemLanguageModel::Guardrails::permissiveContentTransformations,
        instructions);
    if (!session) {
        log.notice(QStringLiteral("apple cleaner error: no model session → returning raw"));
        return rawText;
    }

    const QString prompt =
        QStringLiteral("Clean up this dictated text and output only the cleaned version, nothing else:\n\n") + rawText;
    // Default options leave sampling, temperature and the token limit to the model.
    const auto response = session->respond(prompt, GenerationOptions{});
    if (!response) {
        log.notice(QStringLiteral("apple cleaner error: ") + response.error() + QStringLiteral(" → returning raw"));
        return rawText;
    }

    // Trimming comes before the refusal check, so surrounding white space cannot hide a refusal.
    const QString cleaned = UnicodeText::trimmed(response.value());
    if (Prompts::looksLikeAppleRefusal(cleaned)) {
        log.notice(QStringLiteral("apple cleaner refusal detected → returning raw"));
        return rawText;
    }
    // An empty result skips the guard and returns the raw text below.
    if (!cleaned.isEmpty() && !CleanupGuard::accepts(rawText, cleaned)) {
        log.notice(QStringLiteral("apple cleaner output REJECTED as reply-shaped (rawLen=%1 cleanedLen=%2) → returning raw")
                       .arg(count(rawText), count(cleaned)));
        return rawText;
    }
    log.notice(QStringLiteral("apple cleaner ok len=") + count(cleaned));
    return cleaned.isEmpty() ? rawText : cleaned;
}

} // namespace murvane
