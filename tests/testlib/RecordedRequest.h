#pragma once
// What a fake server saw of one HTTP request (or WebSocket upgrade request).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace murvane::test {

// One part of a multipart/form-data body.
struct MultipartPart {
    QByteArray name;
    std::optional<QByteArray> fileName; // only file parts carry one
    QByteArray contentType;             // empty when the part has no Content-Type line
    QByteArray data;

    bool operator==(const MultipartPart &) const = default;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;   // the target before "?"
    QByteArray query;  // the target after "?", still percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
    QByteArray body;
    QList<MultipartPart> parts; // parsed when the body is multipart/form-data

    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Every name=value of the query in order (a repeated key appears each time).
    QList<QPair<QString, QString>> queryItems() const;
    // The part with this name, or nothing.
    std::optional<MultipartPart> part(const QByteArray &name) const;
};

// Parses the head of an HTTP/1.1 request once "\r\n\r\n" has arrived: fills method, target, path,
// query and headers, and gives the offset where the body starts (nothing while incomplete).
std::optional<qsizetype> parseRequestHead(const QByteArray &buffer, RecordedRequest &request);
// The request's Content-Length (0 when absent).
qsizetype contentLength(const RecordedRequest &request);
// Splits a multipart/form-data body by the boundary of its Content-Type; empty when not multipart.
QList<MultipartPart> parseMultipart(const QByteArray &contentType, const QByteArray &body);

} // namespace murvane::test
