#pragma once
// The one short sentence a failed take shows the user, whatever error the transcription client
// reported, plus the texts the coordinator produces itself. Any thread; pure.

#include "App/PipelineResult.h"
#include "Settings/STTProvider.h"
#include "Transcription/TranscriptionError.h"

#include <QString>

#include <optional>
#include <utility>

namespace murvane::CustomerError {

// The maker's cloud errors by case; a transport failure of the network layer is "No internet
// connection."; every other error (including one of a type added later) gets the generic text.
// Without an account service (`accountService` false) the cloud's missing or refused sign-in
// names the remedy instead of asking for a sign-in that cannot happen. A key the provider's client
// found missing names the provider, the keyring entry and where the README explains it.
// A key in a keyring that stayed locked, or the on-device provider without its engine or model,
// names the cause and the remedy as the status does. Nothing that trying again cannot mend ends
// with "try again".
QString message(const TranscriptionError &error, bool accountService = true,
                STTProvider provider = STTProvider::qorCloud);

// The message and, where it is long, a short form for the overlay that keeps what to do.
struct Explained {
    QString message;
    QString brief; // empty: the message itself
};
Explained explain(const TranscriptionError &error, bool accountService = true,
                  STTProvider provider = STTProvider::qorCloud);
// The provider's client had no key to send.
bool isMissingKey(const TranscriptionError &error);
// A keyed provider answered 401 (the office server 401 or 403): it refused the key it was sent.
bool isRefusedKey(const TranscriptionError &error);
// A keyed provider answered 403 to a key it did not call bad: the status and its reason.
std::optional<std::pair<int, QString>> refusedRequest(const TranscriptionError &error);
// The cloud refused the token it was sent (not: no token at all).
bool isRefusedSession(const TranscriptionError &error);
// What a take of the maker's cloud needs in a build that cannot sign in.
QString noAccountService();

// "Couldn't transcribe that — try again."
QString genericFailure();
// The take had no audio at all.
QString emptyTake();
// "Microphone unavailable: " followed by the recorder's description.
QString microphoneUnavailable(const QString &description);
// No paste keys reached the focused window: where the text is and how to paste it.
QString leftOnClipboard();
// Not pasted, and the clipboard no longer holds the text (copied over since): where it is instead.
QString notPastedNorOnClipboard();
// The paste keys went out, but a clipboard manager took the text over and answered the window in
// Murvane's place: whether it landed cannot be seen. Says so, without asking for a second paste.
QString pasteUnconfirmed();
// Its short form for the overlay.
QString pasteUnconfirmedBrief();
// No paste keys were sent: the focus was on a password field or a keyring prompt.
QString withheldFrom(PasteWithheld where);

} // namespace murvane::CustomerError
