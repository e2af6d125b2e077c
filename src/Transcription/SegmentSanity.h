#pragma once
// Catches what speech models invent from silence: stock phrases, more text than the clip could
// hold, and one phrase looping. Pure functions, safe on any thread.

#include <QSet>
#include <QString>

namespace murvane::SegmentSanity {

enum class TakeVerdict {
    keep,   // process the transcript
    silent, // the take held no speech
};

// The 26 phrases models produce from near-silence, in normalized form.
const QSet<QString> &hallucinations();

// Lower-cased, every character that is neither letter nor number turned into a space, the
// pieces joined by single spaces.
QString normalize(const QString &text);

// A block of 1 to 8 words repeated back to back (at least 3 times and 8 words in all) becomes one
// copy; up to 5 passes, so nested loops collapse too. Text without a loop comes back untouched;
// otherwise the words are joined with single spaces.
QString collapseRepetitionLoops(const QString &text);

// At least 8 words that collapse to fewer than 60 % of their count.
bool isRepetitionLoop(const QString &text);

// peakRMS is the take's largest 100 ms window RMS (PauseSegmenter::maxWindowRMS).
TakeVerdict takeVerdict(float peakRMS, const QString &transcript, double clipSeconds);

} // namespace murvane::SegmentSanity
