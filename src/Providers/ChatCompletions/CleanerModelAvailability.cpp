/*
 * Classifies a failed chat-completions request as a missing model or not, from its status code and
 * a few phrases in its body.
 */
#include "Providers/ChatCompletions/CleanerModelAvailability.h"

#include "Network/ReplyText.h"
#include "Support/UnicodeText.h"

#include <QStringList>

namespace murvane::CleanerModelAvailability {

bool indicatesModelUnavailable(int status, const std::optional<QByteArray> &body)
{
    if (status == 404)
        return true;
    if (status != 400)
        return false;

    // An absent or undecodable body reads as empty.
    const QString text = body ? ReplyText::strictUtf8(*body).value_or(QString()) : QString();
    // Lowercasing first makes the match case-insensitive: a body saying "Model Has Been Removed"
    // matches "has been removed".
    const QString lowered = UnicodeText::lowercased(text);
    static const QStringList phrases{QStringLiteral("does not exist"), QStringLiteral("decommissioned"),
                                     QStringLiteral("deprecated"), QStringLiteral("has been removed")};
    for (const QString &phrase : phrases) {
        if (lowered.contains(phrase))
            return true;
    }
    return false;
}

} // namespace murvane::CleanerModelAvailability
