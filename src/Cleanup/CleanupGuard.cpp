/*
 * Checks whether a model's cleaned reply may replace the raw dictation, running cheap checks
 * first: a length window counted in graphemes, then assistant-voice markers, then text copied from
 * the prompts' worked examples. Each content check refuses only what appears in the reply but not
 * in the raw text, so a speaker who dictates such a phrase keeps it.
 */
#include "Cleanup/CleanupGuard.h"

#include "Cleanup/Prompts.h"
#include "Support/UnicodeText.h"
#include "Transcription/SegmentSanity.h"

#include <QStringList>

namespace murvane::CleanupGuard {

namespace {

// Phrases of an assistant-style reply. The apostrophes are ASCII on purpose: only the form the
// models actually produce is matched.
const QStringList &metaMarkers()
{
    static const QStringList markers{
        QStringLiteral("i am not an assistant"), QStringLiteral("i'm not an assistant"),
        QStringLiteral("i am an assistant"),     QStringLiteral("i'm an assistant"),
        QStringLiteral("not a chatbot"),         QStringLiteral("as an ai"),
        QStringLiteral("i am an ai"),            QStringLiteral("i'm an ai"),
        QStringLiteral("as a language model"),   QStringLiteral("language model,"),
        QStringLiteral("i cannot assist"),       QStringLiteral("i can't assist"),
        QStringLiteral("cannot help with"),      QStringLiteral("i'm sorry, but"),
        QStringLiteral("i am sorry, but"),       QStringLiteral("will not be corrected"),
        QStringLiteral("will not be responded"), QStringLiteral("here is the cleaned"),
        QStringLiteral("here's the cleaned"),    QStringLiteral("cleaned text:"),
        QStringLiteral("cleaned transcription"), QStringLiteral("corrected text:"),
    };
    return markers;
}

} // namespace

bool accepts(const QString &raw, const QString &cleaned)
{
    const qsizetype rawLength = UnicodeText::graphemeCount(raw);
    const qsizetype cleanedLength = UnicodeText::graphemeCount(cleaned);
    // The upper bound is one and a half times the raw length plus 25, using integer division: 100
    // raw graphemes allow up to 175, 5 allow 32, and an empty take allows 25.
    if (cleanedLength > (3 * rawLength) / 2 + 25)
        return false;
    // Short dictations may legitimately shrink to almost nothing ("um, okay" → "Okay.").
    if (rawLength >= 80 && cleanedLength < rawLength / 3)
        return false;

    const QString lowerRaw = UnicodeText::lowercased(raw);
    const QString lowerCleaned = UnicodeText::lowercased(cleaned);
    // Both sides are lowercased so the lowercase markers match any casing, and a marker already
    // present in the raw dictation is let through.
    for (const QString &marker : metaMarkers()) {
        if (lowerCleaned.contains(marker) && !lowerRaw.contains(marker))
            return false;
    }

    const QString normalRaw = SegmentSanity::normalize(raw);
    const QString normalCleaned = SegmentSanity::normalize(cleaned);
    // Raw text, reply and phrase all get the same normalisation before substring matching.
    for (const QString &phrase : Prompts::exampleLeakPhrases()) {
        const QString normalPhrase = SegmentSanity::normalize(phrase);
        // An empty normalised phrase is skipped because every reply contains the empty string, so
        // it would refuse all of them.
        if (!normalPhrase.isEmpty() && normalCleaned.contains(normalPhrase) && !normalRaw.contains(normalPhrase))
            return false;
    }
    return true;
}

} // namespace murvane::CleanupGuard
