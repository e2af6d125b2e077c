#pragma once
// The last test of every language-model reply before it may replace the user's words: refuses
// replies that answer the dictation, speak as an assistant, copy a worked example, pad the text
// or drop most of it. Pure; callable from any thread.

#include <QString>

namespace murvane::CleanupGuard {

// `cleaned` is the reply already stripped of transcript tags and trimmed. True: usable.
bool accepts(const QString &raw, const QString &cleaned);

} // namespace murvane::CleanupGuard
