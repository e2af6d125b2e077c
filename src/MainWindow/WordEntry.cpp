/*
 * Joins the user's words and the learned words into one list of dictionary cards, dropping learned
 * words whose lowercased form matches one of the user's.
 */
#include "MainWindow/WordEntry.h"

#include "Support/UnicodeText.h"

#include <QSet>

namespace murvane {

QList<WordEntry> WordEntry::merged(const QStringList &manual, const QStringList &learned)
{
    QSet<QString> own;
    own.reserve(manual.size());
    QList<WordEntry> entries;
    entries.reserve(manual.size() + learned.size());
    for (const QString &term : manual) {
        // Example: manual ["API"], learned ["api", "Foo"] gives ["API" own, "Foo" learned].
        own.insert(UnicodeText::lowercased(term));
        entries.append({term, false});
    }
    for (const QString &term : learned) {
        if (!own.contains(UnicodeText::lowercased(term)))
            entries.append({term, true});
    }
    return entries;
}

} // namespace murvane
