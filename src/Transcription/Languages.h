#pragma once
// The catalog of dictation languages (the on-device Whisper family's codes and order) and the
// subsets the two live-streaming providers accept. "auto" is in none of them: callers treat it
// as always allowed.

#include "Transcription/DictationLanguage.h"
#include "Settings/STTProvider.h"

#include <QList>
#include <QSet>
#include <QString>

namespace murvane::Languages {

// The 100 catalog entries in catalog order; built once.
const QList<DictationLanguage> &all();
// The 39 codes Deepgram accepts.
const QSet<QString> &deepgramCodes();
// The 25 codes xAI accepts.
const QSet<QString> &grokCodes();
// The providers without a subset get every catalog code (a fresh set per call).
QSet<QString> supportedCodes(STTProvider provider);

} // namespace murvane::Languages
