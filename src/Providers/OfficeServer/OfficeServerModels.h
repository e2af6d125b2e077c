#pragma once
// The office server's base-URL rule, shared by its clients, and its transcription and clean-up
// replies.

#include "Providers/OfficeServer/OfficeServerConfig.h"
#include "Support/JsonDecodingError.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace murvane::OfficeServerModels {

// `baseURL` trimmed of white space and line breaks, every trailing "/" removed, parsed as a URL;
// none when it does not parse (the empty text among them). No scheme is added.
std::optional<QUrl> base(const OfficeServerConfig &config);

// The base with one path component added ("/clean", "/transcribe").
QUrl appendingPathComponent(const QUrl &base, const QString &component);

// The transcript of a reply {"text": …, "language": …}, trimmed; an absent or null "text" is "".
// Fails when the body is not a JSON object or either key holds something other than a string.
[[nodiscard]] Result<QString, JsonDecodingError> decode(const QByteArray &body);
// The text of a clean-up reply {"text": …}, the same way; other keys are not looked at.
[[nodiscard]] Result<QString, JsonDecodingError> decodeCleaned(const QByteArray &body);

} // namespace murvane::OfficeServerModels
