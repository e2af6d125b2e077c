#pragma once
// The system's one rule for counting and splitting words: maximal runs of user-perceived
// characters whose first code point is not White_Space (U+200B and U+FEFF are not White_Space,
// so they join words).

#include <QString>
#include <QStringList>

namespace murvane::TextWords {

qsizetype wordCount(const QString &text);
// The same runs as strings, in order.
QStringList words(const QString &text);

} // namespace murvane::TextWords
