/*
 * Runs one clean-up take against a hosted chat-completions engine. clean decides whether to call
 * at all, builds the system prompt once, and asks attempt for the primary model; only when the
 * provider reports that model gone does it try the fallback, once. attempt builds and sends the
 * request, turns a 429 into a pause on the shared quota gate, decodes the reply, strips the
 * transcript tags and lets the guard reject reply-shaped output. Each failure path hands back the
 * raw text unchanged.
 */
#include "Providers/ChatCompletions/CleanerClient.h"

#include "Providers/ChatCompletions/ChatCompletionResponse.h"
#include "Providers/ChatCompletions/CleanerModelAvailability.h"
#include "Providers/ChatCompletions/CleanerRequestBuilder.h"
#include "Cleanup/CleanupGuard.h"
#include "Cleanup/Prompts.h"
#include "Providers/ChatCompletions/RateLimitParser.h"
#include "Network/ReplyText.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "Settings/Preferences.h"
#include "Support/UnicodeText.h"

namespace murvane {

namespace {

// Lengths are logged as grapheme counts, so these log lines carry sizes rather than the dictated
// words.
QString count(const QString &text)
{
    return QString::number(UnicodeText::graphemeCount(text));
}

// Removes the tags that build wraps around the dictation wherever they occur in the reply. For
// example, "<transcript>\nHi.\n</transcript>" becomes "Hi.".
QString withoutTranscriptTags(QString text)
{
    text.remove(QStringLiteral("<transcript>"));
    text.remove(QStringLiteral("</transcript>"));
    return UnicodeText::trimmed(text);
}

// QHash::insert replaces, so a header name that repeats keeps only its last value.
QHash<QString, QString> headerMap(const HttpHeaders &headers)
{
    QHash<QString, QString> map;
    for (const auto &[name, value] : headers)
        map.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return map;
}

} // namespace

CleanerClient::CleanerClient(QString apiKey, QString model, std::optional<QString> fallbackModel, CleanupLevel level,
                             QStringList vocabulary, QString notes, CleanupEngine engine,
                             std::shared_ptr<CleanupQuotaGate> quotaGate, AppToneCategory appTone,
                             const HttpClient &session, CleanupTransport transport)
    : m_apiKey(std::move(apiKey)), m_model(std::move(model)), m_fallbackModel(std::move(fallbackModel)),
      m_level(level), m_vocabulary(std::move(vocabulary)), m_notes(std::move(notes)), m_engine(engine),
      m_quotaGate(std::move(quotaGate)), m_appTone(appTone), m_session(session), m_transport(std::move(transport))
{
}

std::unique_ptr<CleanerClient> CleanerClient::forEngine(CleanupEngine engine, KeychainStore &keychain,
                                                        const Preferences &preferences, CleanupLevel level,
                                                        QStringList vocabulary, QString notes,
                                                        std::shared_ptr<CleanupQuotaGate> quotaGate,
                                                        AppToneCategory appTone, const HttpClient &session,
                                                        CleanupTransport transport)
{
    QString account;
    QString model;
    std::optional<QString> fallback;
    // Grok reads its model from preferences and has no fallback. Groq has a fixed model and
    // fallback. The on-device engine has no endpoint, so it gets no client.
    switch (engine) {
    case CleanupEngine::grok:
        account = KeychainAccounts::xaiApiKey;
        model = preferences.cleanerModel();
        break;
    case CleanupEngine::groq:
        account = KeychainAccounts::groqApiKey;
        model = QStringLiteral("qwen/qwen3.8-27b");
        fallback = QStringLiteral("openai/gpt-oss-20b");
        break;
    case CleanupEngine::apple:
        return nullptr;
    }
    // An empty key is not refused here; clean then skips the request and returns the raw text.
    return std::make_unique<CleanerClient>(readSecretText(keychain, account), model, fallback, level,
                                           std::move(vocabulary), std::move(notes), engine, std::move(quotaGate),
                                           appTone, session, std::move(transport));
}

QString CleanerClient::clean(const QString &rawText, LanguageMode mode, CleanerStyle style)
{
    const CategoryLog &log = Log::cleaner();
    const QString engine = rawValue(m_engine);
    // The skip line logs only whether a key exists, never the key itself.
    if (m_level == CleanupLevel::off || m_apiKey.isEmpty() || rawText.isEmpty()) {
        log.notice(QStringLiteral("cleaner skipped (level=%1 keyPresent=%2 textLen=%3)")
                       .arg(rawValue(m_level), m_apiKey.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"),
                            count(rawText)));
        return rawText;
    }
    // An engine paused by an earlier 429 is not called until the gate says its pause has run out.
    if (m_quotaGate && !m_quotaGate->shouldAttempt(engine, m_quotaGate->now())) {
        log.notice(QStringLiteral("cleaner skipped (quota-suspended engine=%1)").arg(engine));
        return rawText;
    }

    // Built once and reused by both attempts, so the fallback model gets the same instructions.
    const QString systemPrompt =
        Prompts::cleanupSystemPrompt(m_level, mode, style, m_vocabulary, m_notes, m_appTone, rawText);
    const AttemptOutcome first = attempt(m_model, rawText, systemPrompt);
    // Only an unavailable model goes on to the fallback. Any other outcome, cleaned or raw, is
    // final.
    if (!first.unavailableStatus)
        return first.text;

    const QString unavailable = QStringLiteral("CLEANUP-MODEL-UNAVAILABLE");
    // A fallback equal to the primary would repeat the same failing request, so it counts as none.
    if (!m_fallbackModel || *m_fallbackModel == m_model) {
        log.error(unavailable
                  + QStringLiteral(" engine=%1 model=%2 status=%3 — no fallback configured, pasting raw text")
                        .arg(engine, m_model, QString::number(*first.unavailableStatus)));
        return rawText;
    }
    log.error(unavailable
              + QStringLiteral(" engine=%1 model=%2 status=%3 — retrying ONCE with fallback=%4")
                    .arg(engine, m_model, QString::number(*first.unavailableStatus), *m_fallbackModel));
    // Nothing is remembered: the next take tries the primary model again.
    const AttemptOutcome second = attempt(*m_fallbackModel, rawText, systemPrompt);
    if (!second.unavailableStatus)
        return second.text;
    log.error(unavailable
              + QStringLiteral(" fallback=%1 ALSO unavailable status=%2 — cleanup is off until the app ships new model ids")
                    .arg(*m_fallbackModel, QString::number(*second.unavailableStatus)));
    return rawText;
}

CleanerClient::AttemptOutcome CleanerClient::attempt(const QString &model, const QString &rawText,
                                                     const QString &systemPrompt)
{
    const CategoryLog &log = Log::cleaner();
    const QString engine = rawValue(m_engine);
    // The shared outcome for most failure paths; its unset status keeps clean from retrying with
    // the fallback.
    const AttemptOutcome raw{rawText, std::nullopt};

    const auto request = CleanerRequestBuilder::build(m_apiKey, model, systemPrompt, rawText, m_engine,
                                                      m_transport.endpoint, m_transport.timeout);
    if (!request) {
        log.notice(QStringLiteral("cleaner error: ") + request.error().description() + QStringLiteral(" → returning raw"));
        return raw;
    }

    const HttpResult result = m_session.send(request.value(), m_transport.token);
    if (!result) {
        const HttpFailure &failure = result.error();
        log.notice(QStringLiteral("cleaner error: %1 (%2) → returning raw").arg(toString(failure.kind), failure.message));
        return raw;
    }
    const HttpResponse &response = result.value();
    const int status = response.status;

    // A rate limit returns without an unavailable status, so it never moves on to the fallback
    // model of the same engine.
    if (status == 429) {
        // The delay is in seconds: a "Retry-After: 12" header gives 12, and a header too small is
        // raised to the parser's minimum.
        const double delay = RateLimitParser::retryDelay(headerMap(response.headers), response.body);
        if (m_quotaGate)
            m_quotaGate->suspend(engine, delay, m_quotaGate->now());
        log.notice(QStringLiteral("cleaner rate-limited — suspended %1s engine=%2")
                       .arg(QString::number(qint64(delay)), engine));
        return raw;
    }

    if (!response.isSuccess()) {
        log.notice(QStringLiteral("cleaner POST status=%1 (non-2xx) body: %2 → returning raw")
                       .arg(QString::number(status), ReplyText::excerpt(response.body, ReplyText::errorExcerptLength)));
        // Only a 404, or a 400 whose body names a retired model, is reported as unavailable. Other
        // failures such as 401 or 500 end this take with the raw text.
        if (CleanerModelAvailability::indicatesModelUnavailable(status, response.body))
            return AttemptOutcome{rawText, status};
        return raw;
    }

    const auto decoded = ChatCompletionResponse::decode(response.body);
    if (!decoded) {
        log.notice(QStringLiteral("cleaner error: ") + decoded.error() + QStringLiteral(" → returning raw"));
        return raw;
    }
    // firstContent is empty when there are no choices, and the empty check below turns that into
    // raw text.
    const QString cleaned = withoutTranscriptTags(decoded.value().firstContent());
    log.notice(QStringLiteral("cleaner POST status=%1 len=%2").arg(QString::number(status), count(cleaned)));

    // Any successful reply ends the engine's pause, even one the guard refuses next.
    if (m_quotaGate)
        m_quotaGate->clear(engine);

    if (cleaned.isEmpty())
        return raw;
    // A refused reply is dropped whole, even though the quota pause was already cleared above.
    if (!CleanupGuard::accepts(rawText, cleaned)) {
        log.notice(QStringLiteral("cleaner output REJECTED as reply-shaped (rawLen=%1 cleanedLen=%2) → returning raw")
                       .arg(count(rawText), count(cleaned)));
        return raw;
    }
    return AttemptOutcome{cleaned, std::nullopt};
}

} // namespace murvane
