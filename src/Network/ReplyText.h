#pragma once
// Reading provider reply bodies for decisions and log lines.

#include "Support/LogMessage.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace murvane::ReplyText {

// A failed status's body is the server's own message; a 2xx body that cannot be read may carry
// the dictated text, so it only gets the short preview the log allows for transcripts.
inline constexpr qsizetype errorExcerptLength = 300;
inline constexpr qsizetype replyExcerptLength = LogMessage::previewLength;

// The bytes as UTF-8 text; nothing when they are not valid UTF-8 (empty bytes give "").
std::optional<QString> strictUtf8(const QByteArray &bytes);

// The start of a body for a log line: its first `characters` user-perceived characters read as
// UTF-8 (a cut never splits an accent from its letter), or "<non-utf8 or empty>" when it is not
// valid UTF-8. An empty body gives "".
QString excerpt(const QByteArray &body, qsizetype characters);

// The reason a provider gave in a failure's body, for the user: the message of a JSON error
// ("err_msg", "message", "error" or "error.message", "detail"), or a short plain-text body, on one
// line, its control and bidi characters written out (UnicodeText::withControlsShown), and at most
// `reasonLength` characters; "" when it gave none (or an HTML page).
inline constexpr qsizetype reasonLength = 200;
QString reason(const QByteArray &body);

} // namespace murvane::ReplyText
