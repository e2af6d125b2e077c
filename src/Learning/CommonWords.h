#pragma once
// Everyday English words that say nothing about the user's vocabulary: the learning policy, the
// vocabulary extractor and the start-up clean-up of the learned list pass over them.

#include <QSet>
#include <QString>

namespace murvane::CommonWords {

// Lower case; built once on first use, then shared read-only by every thread.
const QSet<QString> &set();

} // namespace murvane::CommonWords
