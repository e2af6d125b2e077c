/*
 * Maps each hosted clean-up engine to its fixed chat-completions URL; the on-device engine, and
 * any value outside the enum, yields none.
 */
#include "Settings/CleanupEngine.h"

namespace murvane {

std::optional<QUrl> endpoint(CleanupEngine engine)
{
    switch (engine) {
    case CleanupEngine::grok:
        return QUrl(QStringLiteral("https://api.x.ai/v1/chat/completions"));
    case CleanupEngine::groq:
        return QUrl(QStringLiteral("https://api.groq.com/openai/v1/chat/completions"));
    case CleanupEngine::apple:
        break;
    }
    return std::nullopt;
}

} // namespace murvane
