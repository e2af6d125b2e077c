#pragma once
// A multipart/form-data body built in memory, byte for byte in the form the service clients need:
//   --B CRLF Content-Disposition: form-data; name="n" CRLF CRLF value CRLF
//   --B CRLF Content-Disposition: form-data; name="file"; filename="audio.wav" CRLF
//            Content-Type: audio/wav CRLF CRLF bytes CRLF
//   --B-- CRLF
// Parts appear in the order added; names and values are written as given (UTF-8, no escaping).

#include <QByteArray>
#include <QString>

namespace murvane {

class MultipartBody final {
public:
    // "Boundary-" and a new random UUID in upper case (36 characters).
    static QString newBoundary();

    explicit MultipartBody(QString boundary = newBoundary());

    const QString &boundary() const { return m_boundary; }

    // A text field; it carries no content type of its own.
    void addField(const QString &name, const QString &value);
    // A file part with its own Content-Type line.
    void addFile(const QString &name, const QString &fileName, const QString &contentType, const QByteArray &bytes);

    // "multipart/form-data; boundary=" and the boundary, for the Content-Type header.
    QByteArray contentTypeHeader() const;
    // The parts followed by the closing delimiter.
    QByteArray data() const;

private:
    void openPart();

    QString m_boundary;
    QByteArray m_parts;
};

} // namespace murvane
