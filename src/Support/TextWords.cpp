#include "Support/TextWords.h"

#include "Support/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace murvane::TextWords {

namespace {

char32_t codePointAt(const QString &text, qsizetype index)
{
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(index + 1));
    return unit.unicode();
}

// Calls visit(start, length) for each word. Characters are grapheme clusters, so a combining mark
// after a space belongs to that space and CR LF is one character.
template <typename Visit>
void forEachWord(const QString &text, Visit &&visit)
{
    if (text.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    // Break iterators are not thread-safe; each call clones the shared prototype.
    static const std::unique_ptr<icu::BreakIterator> prototype(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone() : nullptr);

    qsizetype wordStart = -1;
    auto character = [&](qsizetype start) {
        if (UnicodeText::isWhiteSpace(codePointAt(text, start))) {
            if (wordStart >= 0)
                visit(wordStart, start - wordStart);
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = start;
        }
    };

    if (iterator) {
        const icu::UnicodeString input(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
        iterator->setText(input);
        for (int32_t start = iterator->first(); start != icu::BreakIterator::DONE && start < input.length();
             start = iterator->next())
            character(start);
    } else {
        // Without ICU's break data, fall back to code points.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
                continue;
            character(i);
        }
    }
    if (wordStart >= 0)
        visit(wordStart, text.size() - wordStart);
}

} // namespace

qsizetype wordCount(const QString &text)
{
    qsizetype count = 0;
    forEachWord(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

QStringList words(const QString &text)
{
    QStringList result;
    forEachWord(text, [&](qsizetype start, qsizetype length) { result.append(text.mid(start, length)); });
    return result;
}

} // namespace murvane::TextWords
