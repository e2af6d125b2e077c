#pragma once
// What the maker's cloud clients share: the base URL rules, the wire form of a request's
// language, level, tone, vocabulary and notes, the dictate upload's multipart body, and the
// decoding of transcript and error replies. Pure functions, safe from any thread.

#include "Cleanup/AppToneCategory.h"
#include "Network/HttpResponse.h"
#include "Providers/Cloud/QORCloudError.h"
#include "Settings/CleanupLevel.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace murvane::QORCloudModels {

// The usable base: trimmed, trailing slashes removed, an http or https URL with a host (a path
// prefix stays). Fails with badBaseURL.
Result<QUrl, QORCloudError> normalizedBase(const QString &raw);
// normalizedBase, then the rule for addresses that receive a token: https, or http only to a
// loopback host. A refused address is notConfigured, and a log line names its scheme and host.
Result<QUrl, QORCloudError> serviceBase(const QString &raw);
// The base with path components appended one at a time, one slash between each.
QUrl appendingPath(const QUrl &base, const QStringList &components);
// The path of the service's v1/<endpoint> under the base, for log lines; without a usable base,
// "v1/<endpoint>". Logs nothing.
QString servicePath(const QString &rawBase, const QString &endpoint);

// A two-letter code (trimmed, lower-cased, ASCII letters only), or nothing to send.
std::optional<QString> wireLanguage(const std::optional<QString> &language);
// "none", "light", "medium" or "high".
QString wireCleanupLevel(CleanupLevel level);
// The tone's name; nothing for general.
std::optional<QString> wireTone(AppToneCategory tone);
// Each term on one line, blanks trimmed, at most 60 Unicode scalars, the first 40 kept.
QStringList wireVocabulary(const QStringList &terms);
// Trimmed and cut to 1000 Unicode scalars; nothing when empty.
std::optional<QString> wireNotes(const QString &notes);

// The dictate upload: language, cleanup_level, vocabulary, tone and notes fields (each only when
// it is sent), then the WAV as the file part "audio.wav".
QByteArray multipartBody(const QString &boundary, const QByteArray &wav, const std::optional<QString> &language,
                         CleanupLevel cleanupLevel, const QStringList &vocabulary, AppToneCategory tone,
                         const QString &notes);

// The trimmed "text" of a success reply (may be empty); decode when it is missing or unreadable.
Result<QString, QORCloudError> decodeTranscript(const QByteArray &data);
// The error of a failure reply: a known "error" code wins over the status. `retryAfter` is the
// raw "Retry-After" header value.
QORCloudError decodeError(int status, const std::optional<QByteArray> &body, const std::optional<QString> &retryAfter);
// The same for a failure response (an empty body counts as none).
QORCloudError decodeError(const HttpResponse &response);

} // namespace murvane::QORCloudModels
