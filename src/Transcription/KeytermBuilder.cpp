#include "Transcription/KeytermBuilder.h"

#include "Support/UnicodeText.h"

#include <QSet>

namespace murvane::KeytermBuilder {

QStringList build(const QStringList &terms, int limit)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &term : terms) {
        const QString trimmed = UnicodeText::trimmed(term);
        if (trimmed.isEmpty())
            continue;
        const QString key = UnicodeText::lowercased(trimmed);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(trimmed);
        if (result.size() >= limit)
            break;
    }
    return result;
}

QStringList combined(const QStringList &manual, const QStringList &learned, int learnedCap)
{
    return build(manual + learned.mid(0, qMax(learnedCap, 0)), learnedCap + 50);
}

} // namespace murvane::KeytermBuilder
