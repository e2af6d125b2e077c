/*
 * Edits the hand-added words through the store's merge and remove, then refreshes the rows so the
 * list shows the store's terms again.
 */
#include "App/Lists/ManualWordsModel.h"

#include "Learning/LearnedVocabularyStore.h"
#include "Support/UnicodeText.h"

namespace murvane {

void ManualWordsModel::addHint(const QString &term)
{
    const QString trimmed = UnicodeText::trimmed(term);
    if (trimmed.isEmpty())
        return;
    store().merge({trimmed});
    refresh();
}

void ManualWordsModel::removeHint(const QString &term)
{
    // The term is passed untrimmed, unlike in addHint.
    store().remove(term);
    refresh();
}

} // namespace murvane
