#pragma once
// Finds the names and jargon that recur in the dictation history (product names, people,
// acronyms, identifiers with digits) as candidates for the learned vocabulary. Pure; any thread.

#include "History/HistoryEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace murvane::VocabularyExtractor {

// The terms of the entries' texts that are not common words nor in `existing` (ignoring case),
// occur at least `minOccurrences` times and look like a name at least once (a capital away from
// the start of a dictation, an inner capital or a digit). Most frequent first, ties in order of
// first appearance in `history`; each in the spelling it first appears with; at most `limit`.
// Linear in the size of the history.
QStringList extract(const QList<HistoryEntry> &history, const QSet<QString> &existing, int minOccurrences, int limit);

// A cleaned token that is a domain term by its own spelling: it has a letter, and a capital after
// its first character or a number ("iPhone", "GitHub", "k8s"; not "Kubernetes", "hello", "1234").
bool isIntrinsicallyDomain(const QString &token);

} // namespace murvane::VocabularyExtractor
