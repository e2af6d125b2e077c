/*
 * Text checks on a finished transcript. Repeated word blocks are found by a left-to-right scan,
 * repeated for several passes. A loop is judged by how far the word count shrinks. The take
 * verdict combines peak loudness, clip length, a fixed set of stock phrases compared in normalized
 * form, and a characters-per-second cap.
 */
#include "Transcription/SegmentSanity.h"

#include "Support/TextWords.h"
#include "Support/UnicodeText.h"

#include <algorithm>

namespace murvane::SegmentSanity {

namespace {

// A peak at or above this counts as real sound, and the phrase and length checks are skipped.
constexpr float quietPeakRMS = 0.012f;
constexpr double minClipSeconds = 0.25;
// Nobody says more than this: 30 characters a second plus a margin for short clips.
constexpr double charactersPerSecond = 30;
constexpr double characterMargin = 15;

constexpr int maxPasses = 5;
constexpr int maxBlockWords = 8;
constexpr int minRepetitions = 3;
constexpr int minRepeatedWords = 8;  // blocks × block length
constexpr int minWordsForLoopCheck = 8;
constexpr double loopRatio = 0.6;    // a loop collapses below this share of its words

// One pass over the words; true when a loop was collapsed.
bool collapsePass(const QStringList &words, QStringList &out)
{
    const qsizetype count = words.size();
    bool changed = false;
    qsizetype i = 0;
    while (i < count) {
        qsizetype loopEnd = -1;
        // The smallest qualifying block wins, so sixteen copies of a word become one, not a pair.
        for (qsizetype n = 1; n <= maxBlockWords && i + 2 * n <= count; ++n) {
            qsizetype repetitions = 1;
            // Counts the consecutive n-word copies that follow position i; the first mismatch
            // stops the count.
            for (qsizetype block = i + n; block + n <= count; block += n) {
                if (!std::equal(words.begin() + i, words.begin() + i + n, words.begin() + block))
                    break;
                ++repetitions;
            }
            // Example: three "go" have n=1 and 3 repetitions but only 3 words, so they stay, while
            // eight "go" qualify. A two-word block needs 4 copies to reach 8 words.
            if (repetitions >= minRepetitions && n * repetitions >= minRepeatedWords) {
                out.append(words.mid(i, n));
                loopEnd = i + n * repetitions;
                break;
            }
        }
        if (loopEnd < 0) {
            // No loop starts here, so the word is copied and the scan moves on by one.
            out.append(words[i]);
            ++i;
        } else {
            changed = true;
            i = loopEnd;
        }
    }
    return changed;
}

} // namespace

const QSet<QString> &hallucinations()
{
    static const QSet<QString> phrases = {
        QStringLiteral("thank you"), QStringLiteral("thanks"), QStringLiteral("thank you very much"),
        QStringLiteral("thank you so much"), QStringLiteral("thanks for watching"),
        QStringLiteral("thank you for watching"), QStringLiteral("thank you so much for watching"),
        QStringLiteral("thanks for listening"), QStringLiteral("please subscribe"), QStringLiteral("subscribe"),
        QStringLiteral("you"), QStringLiteral("yes"), QStringLiteral("yeah"), QStringLiteral("okay"),
        QStringLiteral("ok"), QStringLiteral("bye"), QStringLiteral("bye bye"), QStringLiteral("goodbye"),
        QStringLiteral("hello"), QStringLiteral("so"), QStringLiteral("the"), QStringLiteral("oh"),
        QStringLiteral("hmm"), QStringLiteral("huh"), QStringLiteral("um"), QStringLiteral("uh"),
    };
    return phrases;
}

QString normalize(const QString &text)
{
    const QString lower = UnicodeText::lowercased(text);
    QString result;
    result.reserve(lower.size());
    bool pendingSpace = false;
    UnicodeText::forEachCodePoint(lower, [&](char32_t codePoint) {
        if (!UnicodeText::isLetter(codePoint) && !UnicodeText::isNumber(codePoint)) {
            pendingSpace = true;
            return;
        }
        // A space is written only before a kept character that follows a separator, and never at
        // the start. Leading and trailing separators therefore leave no space.
        if (pendingSpace && !result.isEmpty())
            result.append(QLatin1Char(' '));
        pendingSpace = false;
        // Code points outside the basic plane are written as a surrogate pair, so the result stays
        // valid UTF-16.
        if (QChar::requiresSurrogates(codePoint)) {
            result.append(QChar(QChar::highSurrogate(codePoint)));
            result.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            result.append(QChar(char16_t(codePoint)));
        }
    });
    return result;
}

QString collapseRepetitionLoops(const QString &text)
{
    QStringList words = TextWords::words(text);
    // Text with no words is returned exactly as given.
    if (words.isEmpty())
        return text;
    bool changedAny = false;
    for (int pass = 0; pass < maxPasses; ++pass) {
        QStringList next;
        next.reserve(words.size());
        if (!collapsePass(words, next))
            break;
        changedAny = true;
        words = std::move(next);
    }
    return changedAny ? words.join(QLatin1Char(' ')) : text;
}

bool isRepetitionLoop(const QString &text)
{
    const qsizetype count = TextWords::wordCount(text);
    if (count < minWordsForLoopCheck)
        return false;
    const qsizetype collapsed = TextWords::wordCount(collapseRepetitionLoops(text));
    // Example: ten "go" collapse to one word, and 10 × 0.6 = 6 > 1, so it is a loop. Ten distinct
    // words stay at 10, and 6 > 10 is false.
    return double(count) * loopRatio > double(collapsed);
}

TakeVerdict takeVerdict(float peakRMS, const QString &transcript, double clipSeconds)
{
    // Order matters here. Blank text, or a clip under 0.25 s, is silent however loud it is. A loud
    // enough peak keeps everything else before the phrase and length checks run.
    if (UnicodeText::trimmed(transcript).isEmpty())
        return TakeVerdict::silent;
    if (clipSeconds < minClipSeconds)
        return TakeVerdict::silent;
    if (peakRMS >= quietPeakRMS)
        return TakeVerdict::keep;
    const QString normalized = normalize(transcript);
    if (!normalized.isEmpty() && hallucinations().contains(normalized))
        return TakeVerdict::silent;
    // Example: a quiet 1 s clip allows 1 × 30 + 15 = 45 graphemes, so a transcript of 46 or more
    // is judged silent.
    if (double(UnicodeText::graphemeCount(transcript)) > clipSeconds * charactersPerSecond + characterMargin)
        return TakeVerdict::silent;
    return TakeVerdict::keep;
}

} // namespace murvane::SegmentSanity
