/*
 * Adds a shortcut only when both the trimmed phrase and the trimmed expansion are non-blank; the
 * untrimmed values go to add.
 */
#include "App/Lists/ShortcutsModel.h"

#include "Support/UnicodeText.h"

namespace murvane {

void ShortcutsModel::addSnippet(const QString &phrase, const QString &expansion)
{
    if (UnicodeText::trimmed(phrase).isEmpty() || UnicodeText::trimmed(expansion).isEmpty())
        return;
    add(phrase, expansion);
}

} // namespace murvane
