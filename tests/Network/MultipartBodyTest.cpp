/*
 * Checks MultipartBody's encoding byte for byte and through a multipart parser. With a fixed
 * boundary "B" the exact output of data() can be spelled out: each part opens with a delimiter
 * line and headers, and the body closes with the final delimiter. A default-constructed body gets
 * a fresh boundary from newBoundary(), and contentTypeHeader() must carry that boundary so a
 * parser can split the parts again.
 */
#include "Network/MultipartBody.h"
#include "testlib/RecordedRequest.h"
#include "testlib/TempHome.h"

#include <QRegularExpression>
#include <QTest>

using namespace murvane;

class MultipartBodyTest : public QObject {
    Q_OBJECT

private slots:
    void data_isExactBytes_data();
    void data_isExactBytes();
    void contentTypeHeader_carriesBoundary();
    void newBoundary_isFreshUppercaseUuid();
    void binaryFile_survivesAParser();

private:
    test::TempHome m_home;
};

void MultipartBodyTest::data_isExactBytes_data()
{
    // Fields come as a flat list of alternating names and values.
    QTest::addColumn<QStringList>("fields"); // name, value, name, value …
    QTest::addColumn<QByteArray>("wav");     // empty: no file part
    QTest::addColumn<QByteArray>("expected");

    // With no parts, data() is only the closing delimiter line.
    QTest::newRow("no parts") << QStringList() << QByteArray() << QByteArray("--B--\r\n");
    // An 8-byte file holding CR LF and a NUL, which the body must copy untouched between the part
    // headers and the closing CRLF.
    const QByteArray wav("RIFF\r\n\x00\x01", 8);
    QTest::newRow("fields then file")
        << QStringList{"language", "de", "cleanup_level", "light"} << wav
        << QByteArray("--B\r\n"
                      "Content-Disposition: form-data; name=\"language\"\r\n"
                      "\r\n"
                      "de\r\n"
                      "--B\r\n"
                      "Content-Disposition: form-data; name=\"cleanup_level\"\r\n"
                      "\r\n"
                      "light\r\n"
                      "--B\r\n"
                      "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                      "Content-Type: audio/wav\r\n"
                      "\r\n")
               + wav + QByteArray("\r\n--B--\r\n");
    // A non-ASCII value must be written as its UTF-8 bytes, and an empty value still needs its
    // blank line and CRLF.
    QTest::newRow("utf-8 value, empty value")
        << QStringList{"prompt", QStringLiteral("Grüße — 日本"), "notes", ""} << QByteArray()
        << QByteArray("--B\r\n"
                      "Content-Disposition: form-data; name=\"prompt\"\r\n"
                      "\r\n")
               + QStringLiteral("Grüße — 日本").toUtf8()
               + QByteArray("\r\n"
                            "--B\r\n"
                            "Content-Disposition: form-data; name=\"notes\"\r\n"
                            "\r\n"
                            "\r\n"
                            "--B--\r\n");
}

void MultipartBodyTest::data_isExactBytes()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, wav);
    QFETCH(QByteArray, expected);

    // The fixed boundary "B" makes the expected bytes in the rows exact.
    MultipartBody body(QStringLiteral("B"));
    // The loop stops at i + 1 < size, so a trailing name without a value is ignored.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        body.addField(fields[i], fields[i + 1]);
    if (!wav.isEmpty())
        body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);
    QCOMPARE(body.data(), expected);
}

void MultipartBodyTest::contentTypeHeader_carriesBoundary()
{
    const MultipartBody body(QStringLiteral("Boundary-1234"));
    QCOMPARE(body.contentTypeHeader(), QByteArray("multipart/form-data; boundary=Boundary-1234"));
    QCOMPARE(body.boundary(), QStringLiteral("Boundary-1234"));
}

void MultipartBodyTest::newBoundary_isFreshUppercaseUuid()
{
    const QString first = MultipartBody::newBoundary();
    const QString second = MultipartBody::newBoundary();
    static const QRegularExpression form(QStringLiteral("^Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    QVERIFY(first != second);
    // A default-constructed body's boundary has the same length as one from newBoundary().
    QCOMPARE(MultipartBody().boundary().size(), first.size());
}

// Bytes that look like a delimiter line inside the file must not cut the part short.
void MultipartBodyTest::binaryFile_survivesAParser()
{
    QByteArray wav(44, '\0');
    // Explicit length 16 keeps the two bytes after the delimiter-like line, which a parser must
    // treat as file data.
    wav += QByteArray("\r\n--Boundary\r\n\xff\xfe", 16);
    MultipartBody body;
    body.addField(QStringLiteral("dictation_id"), QStringLiteral("ABC"));
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);

    const QList<test::MultipartPart> parts = test::parseMultipart(body.contentTypeHeader(), body.data());
    QCOMPARE(parts.size(), 2);
    // A plain field has no file name and an empty content type.
    QCOMPARE(parts[0], (test::MultipartPart{"dictation_id", std::nullopt, {}, "ABC"}));
    QCOMPARE(parts[1], (test::MultipartPart{"file", QByteArray("audio.wav"), "audio/wav", wav}));
}

QTEST_GUILESS_MAIN(MultipartBodyTest)
#include "MultipartBodyTest.moc"
