#pragma once
// One card of the dictionary's Words tab: the user's own word, or a learned one ("auto").

#include <QList>
#include <QString>
#include <QStringList>

namespace murvane {

struct WordEntry {
    QString term;
    bool isLearned = false;

    bool operator==(const WordEntry &) const = default;

    // The user's words in their order, then the learned words not among them ignoring case, in
    // theirs. Neither list is de-duplicated within itself.
    static QList<WordEntry> merged(const QStringList &manual, const QStringList &learned);
};

} // namespace murvane
