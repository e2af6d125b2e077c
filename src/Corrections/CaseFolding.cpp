/*
 * Copies the UTF-16 text into ICU, folds its case there and copies the result back.
 */
#include "Corrections/CaseFolding.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace murvane::CaseFolding {

QString folded(const QString &text)
{
    icu::UnicodeString copy(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    copy.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can lengthen text (ß becomes ss), so the folded copy's own length is used.
    return QString(reinterpret_cast<const QChar *>(copy.getBuffer()), copy.length());
}

} // namespace murvane::CaseFolding
