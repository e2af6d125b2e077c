/*
 * Loose checks on the welcome form before any request; canSubmit builds on canRequestReset.
 */
#include "Auth/WelcomeForm.h"

#include "Support/UnicodeText.h"

namespace murvane::WelcomeForm {

bool canRequestReset(const QString &email)
{
    const QString trimmed = UnicodeText::trimmed(email);
    return trimmed.contains(QLatin1Char('@')) && trimmed.contains(QLatin1Char('.'));
}

bool canSubmit(const QString &email, const QString &password)
{
    // Greater than 7 means 8 or more; a 7-character password fails.
    return canRequestReset(email) && UnicodeText::graphemeCount(password) > 7;
}

} // namespace murvane::WelcomeForm
