/*
 * Sends the raw text of an instant take to the cloud's v1/clean endpoint and returns the cleaned
 * text, or the raw text when anything stops that. requestClean gives up quietly before the request
 * (cleanup off, text too long, bad base URL, no token) and after it (transport failure,
 * non-success status, undecodable or empty reply). clean then runs the chosen text through the
 * post-process callback.
 */
#include "Providers/Cloud/QORCloudTextCleaner.h"

#include "Support/UnicodeText.h"
#include "Providers/Cloud/QORCloudInstantWire.h"
#include "Providers/Cloud/QORCloudModels.h"

namespace murvane {

namespace {

// Counts one per code point the helper visits, not one per UTF-16 unit as QString::size() would,
// so the limit is in the same unit as maxScalarCount.
qsizetype scalarCount(const QString &text)
{
    qsizetype count = 0;
    UnicodeText::forEachCodePoint(text, [&count](char32_t) { ++count; });
    return count;
}

} // namespace

QORCloudTextCleaner::QORCloudTextCleaner(Settings settings, QORCloudTransport::TokenProvider tokenProvider,
                                         QORCloudTransport::Send send, PostProcess postProcess,
                                         std::chrono::milliseconds timeout)
    : m_settings(std::move(settings))
    , m_tokenProvider(std::move(tokenProvider))
    , m_send(std::move(send))
    , m_postProcess(std::move(postProcess))
    , m_timeout(timeout)
{
}

QString QORCloudTextCleaner::clean(const QString &rawText, LanguageMode, CleanerStyle)
{
    // An empty cleaned reply never reaches here: requestClean returns nothing for it, so the raw
    // text is kept rather than blanking the take.
    const std::optional<QString> cleaned = requestClean(rawText);
    const QString &text = cleaned ? *cleaned : rawText;
    // The post-process callback may be unset, in which case the chosen text is returned as it is.
    return m_postProcess ? m_postProcess(text) : text;
}

std::optional<QString> QORCloudTextCleaner::requestClean(const QString &rawText) const
{
    // Both checks come before any token or network work; for example, 12,000 code points are sent
    // and 12,001 are not.
    if (m_settings.level == CleanupLevel::off || scalarCount(rawText) > maxScalarCount)
        return std::nullopt;
    const Result<QUrl, QORCloudError> base = QORCloudModels::serviceBase(m_settings.baseURL);
    if (!base)
        return std::nullopt;
    // An unset provider is treated like a signed-out user; an empty token is refused too, so no
    // request goes out with a bare "Bearer ".
    const std::optional<QString> token = m_tokenProvider ? m_tokenProvider() : std::nullopt;
    if (!token || token->isEmpty())
        return std::nullopt;

    HttpRequest request;
    request.method = "POST";
    request.url = QORCloudModels::appendingPath(base.value(), {QStringLiteral("v1"), QStringLiteral("clean")});
    request.timeout = m_timeout;
    request.headers = {
        {"Authorization", "Bearer " + token->toUtf8()},
        {"Content-Type", "application/json"},
    };
    request.body = QORCloudInstantWire::cleanBody(rawText, m_settings.level, m_settings.language, m_settings.vocabulary,
                                                  m_settings.dictationID, m_settings.tone, m_settings.notes);

    const HttpResult result = m_send(request);
    // Any non-success status is dropped without reading its body.
    if (!result || !result.value().isSuccess())
        return std::nullopt;
    const Result<QORCloudInstantWire::CleanReply, QORCloudError> reply =
        QORCloudInstantWire::decodeClean(result.value().body);
    if (!reply || reply.value().text.isEmpty())
        return std::nullopt;
    return reply.value().text;
}

} // namespace murvane
