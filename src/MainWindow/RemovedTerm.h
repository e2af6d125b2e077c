#pragma once
// An entry of the dictionary whose removal can still be undone: what it was, where it lived, and
// the sentence of the undo line.

#include "App/Lists/WordListModel.h"
#include "Corrections/CorrectionRow.h"

#include <QString>

namespace murvane {

struct RemovedTerm {
    enum class Kind { word, replacement, shortcut };

    Kind kind = Kind::word;
    // The word as stored, or the rule's phrase.
    QString text;
    // A rule's written form or expansion; empty for a word.
    QString second;
    // A word from the learned vocabulary rather than the user's own.
    bool learned = false;
    // The stored words that went with it, at their rows (every letter case of the word).
    WordListModel::TakenTerms takenWords;

    bool operator==(const RemovedTerm &) const = default;

    static RemovedTerm word(const QString &term, bool learned, WordListModel::TakenTerms taken);
    static RemovedTerm replacement(const CorrectionRow &row);
    static RemovedTerm shortcut(const CorrectionRow &row);

    // "Removed “<text>”.": never a rule's second side.
    QString message() const;
};

} // namespace murvane
