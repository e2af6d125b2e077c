#pragma once
// The chat-completions request of one clean-up attempt: endpoint, bearer key, and a compact JSON
// body with sorted keys (messages, model, reasoning_effort).

#include "Providers/ChatCompletions/CleanerError.h"
#include "Settings/CleanupEngine.h"
#include "Network/HttpRequest.h"
#include "Support/Result.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace murvane::CleanerRequestBuilder {

inline constexpr std::chrono::milliseconds defaultTimeout{60'000};

// The reasoning effort the engine's model takes; none means the key is left out.
std::optional<QString> reasoningEffort(CleanupEngine engine, const QString &model);

// `endpoint` replaces the engine's built-in URL (tests point it at a loopback server); it must be
// https unless its host is loopback.
Result<HttpRequest, CleanerError> build(const QString &apiKey, const QString &model, const QString &systemPrompt,
                                        const QString &userText, CleanupEngine engine,
                                        const std::optional<QUrl> &endpoint = std::nullopt,
                                        std::chrono::milliseconds timeout = defaultTimeout);

} // namespace murvane::CleanerRequestBuilder
