#pragma once
// Which model service cleans a take, and where its chat-completions endpoint is.

#include "Support/RawEnum.h"

#include <QUrl>

#include <optional>

namespace murvane {

enum class CleanupEngine { grok, groq, apple };

constexpr auto rawValueTable(CleanupEngine)
{
    return std::array{
        RawCase{CleanupEngine::grok, "grok"},
        RawCase{CleanupEngine::groq, "groq"},
        RawCase{CleanupEngine::apple, "apple"},
    };
}

// The built-in chat-completions URL of a hosted engine; none for the on-device one.
std::optional<QUrl> endpoint(CleanupEngine engine);

} // namespace murvane
