/*
 * Cleans text with one blocking JSON POST to the office server's "clean" path, sending a system
 * prompt chosen by language mode together with the raw text. The checks run from cheapest to
 * dearest: level off, empty text or no token return the raw text silently, then the base URL, the
 * host policy, transport, status, reply format and `CleanupGuard` each log and return it. An empty
 * cleaned reply also yields the raw text.
 */
#include "Providers/OfficeServer/OfficeServerCleanerClient.h"

#include "Cleanup/CleanupGuard.h"
#include "Cleanup/Prompts.h"
#include "Network/BaseUrlPolicy.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Providers/OfficeServer/OfficeServerModels.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace murvane {

namespace {

// Counts graphemes, so log lengths match the characters a user sees and not UTF-16 units.
QString count(const QString &text)
{
    return QString::number(UnicodeText::graphemeCount(text));
}

} // namespace

OfficeServerCleanerClient::OfficeServerCleanerClient(OfficeServerConfig config, CleanupLevel level,
                                                     QStringList vocabulary, QString notes, const HttpClient &session,
                                                     CleanupTransport transport)
    : m_config(std::move(config)), m_level(level), m_vocabulary(std::move(vocabulary)), m_notes(std::move(notes)),
      m_session(session), m_transport(std::move(transport))
{
}

QString OfficeServerCleanerClient::systemPrompt(CleanupLevel level, LanguageMode mode, CleanerStyle style,
                                                const QStringList &vocabulary, const QString &notes)
{
    // Hindi gets the Hindi prompt alone, with no vocabulary. Same-language gets its own prompt
    // plus the vocabulary. Every English mode falls through to the English rules with the English
    // examples.
    switch (mode) {
    case LanguageMode::hi:
        return Prompts::hindiCleanup();
    case LanguageMode::sameLanguage:
        return Prompts::sameLanguageCleanup() + Prompts::vocabularyAppendix(vocabulary);
    case LanguageMode::autoEn:
    case LanguageMode::en:
    case LanguageMode::hiEn:
        break;
    }
    return Prompts::englishRules(level, style, vocabulary, notes) + Prompts::exampleAppendix(LanguageMode::en);
}

QString OfficeServerCleanerClient::clean(const QString &rawText, LanguageMode mode, CleanerStyle style)
{
    // These early returns write no log line.
    if (m_level == CleanupLevel::off || rawText.isEmpty() || m_config.token.isEmpty())
        return rawText;
    const std::optional<QUrl> base = OfficeServerModels::base(m_config);
    if (!base)
        return rawText;

    const CategoryLog &log = Log::cleaner();
    // The token must not travel in the clear beyond the local network.
    if (const auto allowed = BaseUrlPolicy::requireOfficeServerHost(*base); !allowed) {
        log.notice(QStringLiteral("office cleaner not configured: ") + allowed.error() + QStringLiteral(" → raw"));
        return rawText;
    }

    // The reply is expected to be an object with a string "text", which `decodeCleaned` reads.
    const QJsonObject body{
        {QStringLiteral("system_prompt"), systemPrompt(m_level, mode, style, m_vocabulary, m_notes)},
        {QStringLiteral("text"), rawText},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = OfficeServerModels::appendingPathComponent(*base, QStringLiteral("clean"));
    request.headers = {{"Authorization", "Bearer " + m_config.token.toUtf8()}, {"Content-Type", "application/json"}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Both the timeout and the token passed to `send` come from the transport settings given at
    // construction.
    request.timeout = m_transport.timeout;

    const HttpResult result = m_session.send(request, m_transport.token);
    if (!result) {
        const HttpFailure &failure = result.error();
        // The log gives the transport failure kind and message; the request and token are left
        // out.
        log.notice(QStringLiteral("office cleaner error: %1 (%2) → raw").arg(toString(failure.kind), failure.message));
        return rawText;
    }
    if (!result.value().isSuccess()) {
        // The status code is not logged.
        log.notice(QStringLiteral("office cleaner non-2xx → raw"));
        return rawText;
    }
    const Result<QString, JsonDecodingError> parsed = OfficeServerModels::decodeCleaned(result.value().body);
    if (!parsed) {
        log.notice(QStringLiteral("office cleaner error: ") + parsed.error().description + QStringLiteral(" → raw"));
        return rawText;
    }
    const QString &cleaned = parsed.value();
    // An empty reply skips the guard and falls back to the raw text at the end.
    if (!cleaned.isEmpty() && !CleanupGuard::accepts(rawText, cleaned)) {
        log.notice(QStringLiteral("office cleaner output REJECTED as reply-shaped (rawLen=%1 cleanedLen=%2) → raw")
                       .arg(count(rawText), count(cleaned)));
        return rawText;
    }
    log.notice(QStringLiteral("office cleaner len=") + count(cleaned));
    return cleaned.isEmpty() ? rawText : cleaned;
}

} // namespace murvane
