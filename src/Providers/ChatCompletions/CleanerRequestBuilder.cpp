/*
 * Builds the HTTP request of one clean-up attempt. It picks the engine's built-in URL or an
 * override, refuses the URL unless the policy allows it, and writes a two-message JSON body with
 * the model and, where the engine takes one, a reasoning effort. Failure comes back as a
 * CleanerError; nothing is sent here.
 */
#include "Providers/ChatCompletions/CleanerRequestBuilder.h"

#include "Network/BaseUrlPolicy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::CleanerRequestBuilder {

// The effort follows the engine and the model prefix. Grok always gets "none". On groq, "qwen/…"
// gets "none", "openai/gpt-oss…" gets "low", and any other model gets nothing, so the key is left
// out.
std::optional<QString> reasoningEffort(CleanupEngine engine, const QString &model)
{
    switch (engine) {
    case CleanupEngine::grok:
        return QStringLiteral("none");
    case CleanupEngine::groq:
        if (model.startsWith(QLatin1String("qwen/")))
            return QStringLiteral("none");
        if (model.startsWith(QLatin1String("openai/gpt-oss")))
            return QStringLiteral("low");
        return std::nullopt;
    case CleanupEngine::apple:
        break;
    }
    return std::nullopt;
}

Result<HttpRequest, CleanerError> build(const QString &apiKey, const QString &model, const QString &systemPrompt,
                                        const QString &userText, CleanupEngine engine,
                                        const std::optional<QUrl> &endpoint, std::chrono::milliseconds timeout)
{
    // The built-in URL is looked up even when there is an override, so an engine without one fails
    // before any override is used.
    const std::optional<QUrl> builtIn = murvane::endpoint(engine);
    if (!builtIn)
        return Failure{CleanerError{CleanerError::Kind::notACloudEngine, {}}};
    // The override passes the same policy check: a loopback http server is accepted, but a remote
    // http host is refused before the key goes into a header.
    const QUrl url = endpoint.value_or(*builtIn);
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(url); !allowed)
        return Failure{CleanerError{CleanerError::Kind::insecureEndpoint, allowed.error()}};

    const QJsonObject system{{QStringLiteral("role"), QStringLiteral("system")},
                             {QStringLiteral("content"), systemPrompt}};
    // The tags let the prompt tell the dictation apart from anything that looks like a request.
    const QJsonObject user{{QStringLiteral("role"), QStringLiteral("user")},
                           {QStringLiteral("content"),
                            QStringLiteral("<transcript>\n") + userText + QStringLiteral("\n</transcript>")}};
    // QJsonObject keeps its keys sorted, which gives the sorted wire order.
    QJsonObject body{{QStringLiteral("messages"), QJsonArray{system, user}}, {QStringLiteral("model"), model}};
    // The key is added only when the engine and model take an effort.
    if (const auto effort = reasoningEffort(engine, model))
        body.insert(QStringLiteral("reasoning_effort"), *effort);

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + apiKey.toUtf8()}, {"Content-Type", "application/json"}};
    // Compact output has no whitespace between tokens.
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = timeout;
    return request;
}

} // namespace murvane::CleanerRequestBuilder
