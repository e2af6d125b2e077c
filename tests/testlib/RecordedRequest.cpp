/*
 * Parses raw HTTP requests as a fake server receives them. parseRequestHead splits the head into
 * method, target, path, query and headers and returns where the body begins; contentLength reads
 * the body size from the headers; parseMultipart splits a multipart/form-data body into named
 * parts. The lookups of RecordedRequest search these parsed fields: headers by case-insensitive
 * name, query items fully decoded, and parts by exact name, each returning the first match.
 */
#include "testlib/RecordedRequest.h"

namespace murvane::test {

namespace {

// The value of `key="value"` (or key=value) inside a header line such as Content-Disposition.
std::optional<QByteArray> parameter(const QByteArray &line, const QByteArray &key)
{
    // Keys match case-sensitively and must be followed directly by '='; for example, in form-data;
    // name="lang" the key name yields lang.
    for (const QByteArray &piece : line.split(';')) {
        const QByteArray trimmed = piece.trimmed();
        if (!trimmed.startsWith(key + '='))
            continue;
        QByteArray value = trimmed.mid(key.size() + 1);
        // A value is unquoted only when it both starts and ends with a quote.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // The first match wins; a missing header yields an empty array, just as an empty one does, and
    // hasHeader tells the two apart.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> RecordedRequest::queryItems() const
{
    // The query is read as UTF-8 and fully percent-decoded.
    return QUrlQuery(QString::fromUtf8(query)).queryItems(QUrl::FullyDecoded);
}

std::optional<MultipartPart> RecordedRequest::part(const QByteArray &name) const
{
    for (const MultipartPart &candidate : parts) {
        if (candidate.name == name)
            return candidate;
    }
    return std::nullopt;
}

std::optional<qsizetype> parseRequestHead(const QByteArray &buffer, RecordedRequest &request)
{
    // Without the blank line the head is not complete yet, so nothing is parsed.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Lines are split on '\n' only; trimmed() removes the '\r' at the end of each.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const qsizetype question = request.target.indexOf('?');
    // For example, /v1/audio?lang=en gives the path /v1/audio and the query lang=en.
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    request.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines with no colon, or a colon as the first character, are skipped.
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // The offset of the first body byte, just past the blank line.
    return headEnd + 4;
}

qsizetype contentLength(const RecordedRequest &request)
{
    // A missing or non-numeric header yields 0.
    return request.header("Content-Length").toLongLong();
}

QList<MultipartPart> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    const std::optional<QByteArray> boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return {};
    const QByteArray delimiter = "--" + *boundary;
    QList<MultipartPart> parts;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype afterDelimiter = at + delimiter.size();
        // Two dashes right after the delimiter mark the closing one, which ends the parse.
        if (body.mid(afterDelimiter, 2) == "--")
            break; // the closing delimiter
        const qsizetype headStart = afterDelimiter + 2; // past CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
        // A part ends at the CRLF before the next delimiter; that CRLF belongs to the delimiter,
        // not to the data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headStart);
        // A malformed part stops the parse, and the parts found so far are kept.
        if (headEnd < 0 || next < 0 || headEnd > next)
            break;
        MultipartPart part;
        for (const QByteArray &line : body.mid(headStart, headEnd - headStart).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                part.name = parameter(value, "name").value_or(QByteArray());
                part.fileName = parameter(value, "filename");
            } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                part.contentType = value;
            }
        }
        // For example, with the head ending at 40 and the next delimiter at 50, the data is bytes
        // 44 to 49.
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Skipping the CRLF leaves at on the next delimiter.
        at = next + 2;
    }
    return parts;
}

} // namespace murvane::test
