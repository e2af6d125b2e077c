/*
 * Builds a multipart/form-data body by appending each part's delimiter line, headers, blank line
 * and content to one byte buffer. The closing delimiter is added only when data() is read, so
 * parts may still be added afterwards and each read returns the complete body.
 */
#include "Network/MultipartBody.h"

#include <QUuid>

#include <utility>

namespace murvane {

namespace {
constexpr char crlf[] = "\r\n";
}

QString MultipartBody::newBoundary()
{
    return QStringLiteral("Boundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

MultipartBody::MultipartBody(QString boundary)
    : m_boundary(std::move(boundary))
{
}

void MultipartBody::openPart()
{
    m_parts += "--" + m_boundary.toUtf8() + crlf;
}

void MultipartBody::addField(const QString &name, const QString &value)
{
    openPart();
    m_parts += "Content-Disposition: form-data; name=\"" + name.toUtf8() + '"' + crlf;
    // The empty line ends the part's headers; the CRLF after the value comes before the next
    // delimiter.
    m_parts += crlf;
    m_parts += value.toUtf8() + crlf;
}

void MultipartBody::addFile(const QString &name, const QString &fileName, const QString &contentType,
                            const QByteArray &bytes)
{
    openPart();
    m_parts += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"; filename=\"" + fileName.toUtf8() + '"' + crlf;
    m_parts += "Content-Type: " + contentType.toUtf8() + crlf;
    m_parts += crlf;
    m_parts += bytes;
    m_parts += crlf;
}

QByteArray MultipartBody::contentTypeHeader() const
{
    return "multipart/form-data; boundary=" + m_boundary.toUtf8();
}

QByteArray MultipartBody::data() const
{
    // Builds a new array each call and leaves m_parts as it was, so calling data() twice gives the
    // same bytes.
    return m_parts + "--" + m_boundary.toUtf8() + "--" + crlf;
}

} // namespace murvane
