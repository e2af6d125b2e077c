/*
 * Maps a take's language setting to the code sent to xAI. Trimming comes first, so " auto " and
 * whitespace-only text both mean no language; then "tl" is renamed to "fil".
 */
#include "Providers/Xai/GrokLanguage.h"

#include "Support/UnicodeText.h"

namespace murvane::GrokLanguage {

std::optional<QString> wireCode(const QString &language)
{
    const QString trimmed = UnicodeText::trimmed(language);
    if (trimmed.isEmpty() || trimmed == QLatin1String("auto"))
        return std::nullopt;
    if (trimmed == QLatin1String("tl"))
        return QStringLiteral("fil");
    return trimmed;
}

} // namespace murvane::GrokLanguage
