#pragma once
// Everything the clean-up models are told: the fixed instruction texts, the pieces built from the
// user's words and notes and the target application, the on-device instructions, and the small
// text tests the clients use on input and replies. Pure functions; callable from any thread.

#include "Cleanup/CleanupSettings.h"

#include <QString>
#include <QStringList>

namespace murvane::Prompts {

// Fixed texts, exactly as the models see them.
const QString &inputContract();
const QString &systemSimple();
const QString &technicalSection();
const QString &formattingAppendix();
const QString &clarityAppendix();  // level medium
const QString &rewriteAppendix();  // level high
const QString &hindiToEnglish();   // input contract included
const QString &hindiCleanup();     // input contract included
const QString &sameLanguageCleanup(); // input contract included

// Lower-case phrases by which an on-device reply reveals a refusal.
const QStringList &refusalPhrases();
// The raw text and output of each distinct worked example; a reply containing one leaked it.
const QStringList &exampleLeakPhrases();

// The chat-completions system prompt. `level` is never off here (callers return before).
// `rawText` is only looked at for Devanagari.
QString cleanupSystemPrompt(CleanupLevel level, LanguageMode mode, CleanerStyle style, const QStringList &vocabulary,
                            const QString &notes, AppToneCategory tone, const QString &rawText);

// The English family up to and including the level block (contract, rules, formatting,
// vocabulary, notes, level); both hosted prompt builders continue from here.
QString englishRules(CleanupLevel level, CleanerStyle style, const QStringList &vocabulary, const QString &notes);

QString vocabularyAppendix(const QStringList &vocabulary);
QString contextNotesAppendix(const QString &notes);
QString appToneAppendix(AppToneCategory tone);
QString exampleAppendix(LanguageMode mode);

// One paragraph of instructions for the on-device model.
QString appleInstructions(CleanupLevel level, const QStringList &vocabulary, const QString &notes);

bool looksLikeAppleRefusal(const QString &reply);
// At least a quarter of the letters lie outside the Latin ranges.
bool isPredominantlyNonLatin(const QString &text);
bool containsDevanagari(const QString &text);

} // namespace murvane::Prompts
