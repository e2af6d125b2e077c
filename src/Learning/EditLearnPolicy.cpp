#include "Learning/EditLearnPolicy.h"

#include "Learning/CommonWords.h"
#include "Learning/WordCharacters.h"
#include "Support/UnicodeText.h"

namespace murvane::EditLearnPolicy {

Outcome classify(const ObservedCorrection &correction)
{
    // Only U+0020 separates: a tab or a no-break space stays inside a word, punctuation too.
    const QStringList words = correction.corrected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 3)
        return Outcome::review;
    for (const QString &word : words) {
        if (!WordCharacters::hasAlphabetic(word) || CommonWords::set().contains(UnicodeText::lowercased(word)))
            return Outcome::review;
    }
    return Outcome::autoLearn;
}

} // namespace murvane::EditLearnPolicy
