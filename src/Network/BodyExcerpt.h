#pragma once
// The start of a reply body for an upload client's log line.

#include <QByteArray>
#include <QString>

namespace murvane {

// A failed status's body is the server's own message; a 2xx body that cannot be read may carry
// the dictated text, so it only gets the short preview the log allows for transcripts.
inline constexpr qsizetype errorBodyExcerptLength = 300;
inline constexpr qsizetype replyBodyExcerptLength = 40;

// The first `characters` user-perceived characters of the body read as UTF-8, or
// "<non-utf8 or empty>" when it is not valid UTF-8. An empty body gives "".
QString bodyExcerpt(const QByteArray &body, qsizetype characters);

} // namespace murvane
