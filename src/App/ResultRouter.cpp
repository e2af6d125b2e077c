/*
 * Sorts a final text into paste or noSpeech by whether anything but white space remains.
 */
#include "App/ResultRouter.h"

#include "Support/UnicodeText.h"

namespace murvane::ResultRouter {

Outcome outcome(const QString &finalText)
{
    return UnicodeText::trimmed(finalText).isEmpty() ? Outcome::noSpeech : Outcome::paste;
}

} // namespace murvane::ResultRouter
