#pragma once
// Finds the words the user replaced in a pasted dictation: a word-level diff of the pasted text
// against the field's text, over one longest common subsequence of their words. It gives up when
// the field no longer resembles the paste. Pure; any thread.

#include "Learning/ObservedCorrection.h"

#include <QList>
#include <QString>

namespace murvane::PasteEditDiffer {

// Largest word counts compared; longer texts give nothing (the table grows with their product).
inline constexpr qsizetype maxPastedWords = 400;
inline constexpr qsizetype maxObservedWords = 800;
// Largest lengths in UTF-16 units, checked first: a few hundred huge words would cost as much.
inline constexpr qsizetype maxPastedCharacters = 8'000;
inline constexpr qsizetype maxObservedCharacters = 16'000;
inline constexpr qsizetype maxCorrections = 5;

// Each gap between matched words where 1 to 3 pasted words gave way to 1 to 3 other words, in
// text order, at most maxCorrections. Words match ignoring letter case and punctuation at their
// ends. Nothing when the paste is still in the field verbatim, either text is empty or too long
// (in words or characters), or fewer than half of the pasted words are matched.
QList<ObservedCorrection> corrections(const QString &pasted, const QString &observed);

} // namespace murvane::PasteEditDiffer
