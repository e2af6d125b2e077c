/*
 * Shared rules of the cloud clients: they check a base URL setting, turn each request setting into
 * the form that is sent, and decode the replies. normalizedBase checks only the shape of the URL.
 * serviceBase adds the secure-or-loopback rule before any token is sent, while servicePath uses
 * only normalizedBase, for log text. The wire helpers return nothing when a setting should be left
 * out, and multipartBody and the instant clean body rely on that to skip a field. decodeError
 * turns the error code of a failure body, or else its status, into one QORCloudError kind.
 */
#include "Providers/Cloud/QORCloudModels.h"

#include "Network/BaseUrlPolicy.h"
#include "Network/MultipartBody.h"
#include "Support/JsonMemberReader.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"


#include <cmath>

namespace murvane::QORCloudModels {

namespace {

// Limits of wireVocabulary and wireNotes, counted in Unicode scalars and not in UTF-16 units.
constexpr int maxVocabularyTerms = 40;
constexpr qsizetype maxTermScalars = 60;
constexpr qsizetype maxNotesScalars = 1000;

// Line breaks as a text-splitting rule knows them: LF, VT, FF, CR, NEL, LS, PS.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Space separators and the tab: white space that is not a line break.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Trims only tabs and space separators. wireVocabulary has already turned every line break into a
// space before this runs.
QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Counts code points, so a surrogate pair counts once. One letter plus one emoji outside the BMP
// counts 2, where QString::size is 3.
qsizetype scalarCount(const QString &text)
{
    qsizetype count = 0;
    UnicodeText::forEachCodePoint(text, [&](char32_t) { ++count; });
    return count;
}

// Cuts after limit code points without splitting a surrogate pair, and a lone surrogate counts as
// one. With limit 2, "ab" followed by a pair returns "ab". A text within the limit comes back
// whole.
QString firstScalars(const QString &text, qsizetype limit)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (count == limit)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return text;
}

std::optional<double> retrySeconds(const std::optional<QString> &header)
{
    if (!header)
        return std::nullopt;
    const QString text = UnicodeText::trimmed(*header);
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || std::isnan(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

// The "error" code of a failure body, when the body is an object whose "error" is a string.
std::optional<QString> errorCode(const std::optional<QByteArray> &body)
{
    if (!body)
        return std::nullopt;
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(*body);
    if (!object)
        return std::nullopt;
    JsonMemberReader reader(object.value());
    return reader.optionalString(QStringLiteral("error"));
}

} // namespace

Result<QUrl, QORCloudError> normalizedBase(const QString &raw)
{
    const auto bad = Failure{QORCloudError::of(QORCloudError::Kind::badBaseURL)};
    QString text = UnicodeText::trimmed(raw);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return bad;
    // StrictMode makes bad characters or percent-escapes fail isValid instead of being corrected.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return bad;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return bad;
    // Inputs such as "https:" or "http:/path" parse with a valid scheme but no host.
    if (url.host().isEmpty())
        return bad;
    return url;
}

Result<QUrl, QORCloudError> serviceBase(const QString &raw)
{
    Result<QUrl, QORCloudError> base = normalizedBase(raw);
    if (!base)
        return base;
    const Status<QString> allowed = BaseUrlPolicy::requireSecureOrLoopback(base.value());
    // The policy's reason reaches only the log. The caller sees notConfigured, which keeps
    // badBaseURL for a malformed setting.
    if (!allowed) {
        Log::stt().notice(QStringLiteral("qor cloud base URL refused: %1").arg(allowed.error()));
        return Failure{QORCloudError::of(QORCloudError::Kind::notConfigured)};
    }
    return base;
}

QUrl appendingPath(const QUrl &base, const QStringList &components)
{
    QUrl url = base;
    // Works on the encoded path and sets it back in TolerantMode, so escapes in a base prefix stay
    // as they were. A base path "/api" with {"v1","dictate"} gives "/api/v1/dictate", and an empty
    // path gives "/v1/dictate".
    QString path = url.path(QUrl::FullyEncoded);
    for (const QString &component : components) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += component;
    }
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QString servicePath(const QString &rawBase, const QString &endpoint)
{
    const QStringList components = {QStringLiteral("v1"), endpoint};
    const Result<QUrl, QORCloudError> base = normalizedBase(rawBase);
    // A refused http address still shows its path here and logs nothing. The fallback
    // "v1/<endpoint>" has no leading slash.
    return base ? appendingPath(base.value(), components).path() : components.join(QLatin1Char('/'));
}

std::optional<QString> wireLanguage(const std::optional<QString> &language)
{
    if (!language)
        return std::nullopt;
    // " FR " gives "fr". "en-US" is five characters and gives nothing, and non-ASCII letters fail
    // the range check.
    const QString code = UnicodeText::lowercased(UnicodeText::trimmed(*language));
    if (code.size() != 2)
        return std::nullopt;
    for (const QChar c : code) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return std::nullopt;
    }
    return code;
}

QString wireCleanupLevel(CleanupLevel level)
{
    switch (level) {
    case CleanupLevel::off:
        return QStringLiteral("none");
    case CleanupLevel::light:
        return QStringLiteral("light");
    case CleanupLevel::medium:
        return QStringLiteral("medium");
    case CleanupLevel::high:
        return QStringLiteral("high");
    }
    // Reached only for a value outside the enumerators, and sent as no cleanup.
    return QStringLiteral("none");
}

std::optional<QString> wireTone(AppToneCategory tone)
{
    // general is the default tone and is never sent.
    if (tone == AppToneCategory::general)
        return std::nullopt;
    return rawValue(tone);
}

QStringList wireVocabulary(const QStringList &terms)
{
    QStringList wire;
    for (const QString &term : terms) {
        QStringList pieces;
        QString piece;
        // Each line break splits the term and the pieces are joined with spaces. "foo\r\nbar"
        // therefore becomes "foo  bar" with two spaces, because inner blanks are not collapsed.
        for (const QChar c : term) {
            if (isNewline(c)) {
                pieces.append(piece);
                piece.clear();
            } else {
                piece.append(c);
            }
        }
        pieces.append(piece);
        const QString line = trimmedBlanks(pieces.join(QLatin1Char(' ')));
        // Empty or over-long terms are dropped, not cut, and they use none of the 40 slots.
        // Duplicates are kept.
        if (line.isEmpty() || scalarCount(line) > maxTermScalars)
            continue;
        wire.append(line);
        if (wire.size() == maxVocabularyTerms)
            break;
    }
    return wire;
}

std::optional<QString> wireNotes(const QString &notes)
{
    const QString text = UnicodeText::trimmed(notes);
    if (text.isEmpty())
        return std::nullopt;
    // The cut comes after trimming, so a note cut at 1000 scalars can end in white space.
    return firstScalars(text, maxNotesScalars);
}

QByteArray multipartBody(const QString &boundary, const QByteArray &wav, const std::optional<QString> &language,
                         CleanupLevel cleanupLevel, const QStringList &vocabulary, AppToneCategory tone,
                         const QString &notes)
{
    MultipartBody body(boundary);
    if (const auto code = wireLanguage(language))
        body.addField(QStringLiteral("language"), *code);
    body.addField(QStringLiteral("cleanup_level"), wireCleanupLevel(cleanupLevel));
    if (const QStringList terms = wireVocabulary(vocabulary); !terms.isEmpty())
        body.addField(QStringLiteral("vocabulary"), terms.join(QLatin1Char('\n')));
    if (const auto toneName = wireTone(tone))
        body.addField(QStringLiteral("tone"), *toneName);
    if (const auto text = wireNotes(notes))
        body.addField(QStringLiteral("notes"), *text);
    // The audio part comes after every text field.
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);
    return body.data();
}

Result<QString, QORCloudError> decodeTranscript(const QByteArray &data)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(data);
    if (!object)
        return Failure{QORCloudError::of(QORCloudError::Kind::decode)};
    JsonMemberReader reader(object.value());
    const QString text = reader.requiredString(QStringLiteral("text"));
    if (!reader.ok())
        return Failure{QORCloudError::of(QORCloudError::Kind::decode)};
    // An all-blank text trims to empty and still succeeds.
    return UnicodeText::trimmed(text);
}

QORCloudError decodeError(int status, const std::optional<QByteArray> &body, const std::optional<QString> &retryAfter)
{
    using Kind = QORCloudError::Kind;
    // A recognised "error" code decides whatever the status, so 500 with {"error":"invalid_wav"}
    // is invalidWav. An unknown code, a non-object body or no body falls through to the status.
    if (const auto code = errorCode(body)) {
        if (*code == QLatin1String("unauthorized"))
            return QORCloudError::of(Kind::unauthorized);
        if (*code == QLatin1String("audio_too_long"))
            return QORCloudError::of(Kind::audioTooLong);
        if (*code == QLatin1String("invalid_wav"))
            return QORCloudError::of(Kind::invalidWav);
        if (*code == QLatin1String("rate_limited"))
            return QORCloudError::of(Kind::rateLimited);
        if (*code == QLatin1String("transcription_failed"))
            return QORCloudError::of(Kind::transcriptionFailed);
        // auth_unavailable is reported as busy, together with any Retry-After seconds.
        if (*code == QLatin1String("busy") || *code == QLatin1String("auth_unavailable"))
            return QORCloudError::busy(retrySeconds(retryAfter));
        if (*code == QLatin1String("not_configured"))
            return QORCloudError::of(Kind::notConfigured);
    }
    switch (status) {
    case 401:
        return QORCloudError::of(Kind::unauthorized);
    case 413:
        return QORCloudError::of(Kind::audioTooLong);
    case 415:
        return QORCloudError::of(Kind::invalidWav);
    case 429:
        return QORCloudError::of(Kind::rateLimited);
    case 502:
        return QORCloudError::of(Kind::transcriptionFailed);
    case 503:
        // Only busy keeps the Retry-After value. A 429 drops its header here.
        return QORCloudError::busy(retrySeconds(retryAfter));
    default:
        // Any other status, 400 or 500 for example, keeps its number for the log text.
        return QORCloudError::unknown(status);
    }
}

QORCloudError decodeError(const HttpResponse &response)
{
    std::optional<QString> retryAfter;
    // The header bytes are read as UTF-8 and parsed later by retrySeconds.
    if (const auto header = response.header("Retry-After"))
        retryAfter = QString::fromUtf8(*header);
    std::optional<QByteArray> body;
    if (!response.body.isEmpty())
        body = response.body;
    return decodeError(response.status, body, retryAfter);
}

} // namespace murvane::QORCloudModels
