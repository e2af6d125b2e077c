/*
 * Shared checks for tests of batch upload clients, built on NetworkClientFixture with the "stt"
 * log. The add…Rows functions fill a QTest data table, and the matching check… functions judge one
 * row's outcome against the server's request count and the log's lines. Every check ends by making
 * sure no log line contains m_secret.
 */
#include "testlib/UploadClientFixture.h"

#include "testlib/FakeHttpServer.h"

namespace murvane::test {

UploadClientFixture::UploadClientFixture(QString logName, QString secret)
    : NetworkClientFixture(QStringLiteral("stt"))
    , m_logName(std::move(logName))
    , m_secret(std::move(secret))
{
}

void UploadClientFixture::checkAnswerLog(const ScriptedReply &reply, const QString &lineAfterStatus) const
{
    // Exactly one upload must have reached the server.
    QCOMPARE(server().requestCount(), 1);
    const QStringList lines = logLines();
    // value() gives an empty string for a missing line, so a short log fails the comparison
    // instead of crashing. An empty 401 must log "<logName> HTTP status=401 bodyLen=0".
    QCOMPARE(lines.value(1),
             m_logName + QStringLiteral(" HTTP status=%1 bodyLen=%2").arg(reply.status).arg(reply.body.size()));
    QCOMPARE(lines.value(2), lineAfterStatus);
    // With no line after the status line, the status line must be the last.
    QCOMPARE(lines.size(), lineAfterStatus.isEmpty() ? 2 : 3);
    checkSecretNotLogged();
}

void UploadClientFixture::addFailureStatusRows()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("loggedBody");

    QTest::newRow("401 without a body") << ScriptedReply::json("", 401) << "";
    QTest::newRow("401 with an error") << ScriptedReply::json(R"({"err_code":"INVALID_AUTH"})", 401)
                                       << R"({"err_code":"INVALID_AUTH"})";
    QTest::newRow("429") << ScriptedReply::json(R"({"error":"slow down"})", 429) << R"({"error":"slow down"})";
    QTest::newRow("502 page") << ScriptedReply::text("Bad Gateway", 502) << "Bad Gateway";
    // A 301-byte body is logged as its first 300 characters.
    QTest::newRow("long body cut to 300 characters") << ScriptedReply::text(QByteArray(301, 'e'), 500)
                                                     << QString(300, QLatin1Char('e'));
    // The "é" is two bytes in UTF-8, so the body's first 300 characters are 299 'a's and the "é",
    // 301 bytes in all; "tail" is dropped.
    QTest::newRow("the cut counts characters, not bytes")
        << ScriptedReply::text(QByteArray(299, 'a') + "\u00e9tail", 401)
        << QString(299, QLatin1Char('a')) + QStringLiteral("\u00e9");
    // Bytes that do not decode, whether alone, after valid text or as a broken two-byte sequence,
    // are all logged as the placeholder.
    QTest::newRow("not UTF-8") << ScriptedReply::text("\xff\xfe", 503) << "<non-utf8 or empty>";
    QTest::newRow("UTF-8, then not") << ScriptedReply::text("oops \xff\xfe", 500) << "<non-utf8 or empty>";
    QTest::newRow("a broken sequence") << ScriptedReply::text("\xc3\x28", 401) << "<non-utf8 or empty>";
}

void UploadClientFixture::addTransportFailureRows()
{
    QTest::addColumn<TransportFailure>("failure");
    QTest::newRow("refused") << TransportFailure::refused;
    QTest::newRow("dropped") << TransportFailure::dropped;
    QTest::newRow("time-out") << TransportFailure::timedOut;
}

QUrl UploadClientFixture::arrangeTransportFailure(TransportFailure failure) const
{
    switch (failure) {
    case TransportFailure::refused:
        // This row uses a loopback URL from unusedLoopbackUrl instead of the fake server, so the
        // connection is refused.
        return unusedLoopbackUrl();
    case TransportFailure::dropped:
        server().setResponse(ScriptedReply::dropped());
        break;
    case TransportFailure::timedOut:
        // A silent server makes the client wait out its transportTimeout.
        server().setResponse(ScriptedReply::silent());
        break;
    }
    // Both the dropped and the timed-out rows upload to the fake server.
    return server().url();
}

void UploadClientFixture::checkTransportFailure(const Outcome &outcome, TransportFailure failure) const
{
    QVERIFY(!outcome);
    const HttpFailure *transport = outcome.error().as<HttpFailure>();
    QVERIFY2(transport, qPrintable(outcome.error().localizedDescription()));
    // Only a time-out expects timedOut; refused and dropped both expect the connection kind.
    const HttpFailure::Kind expected =
        failure == TransportFailure::timedOut ? HttpFailure::Kind::timedOut : HttpFailure::Kind::connection;
    // The kinds are compared by name so that a failure prints readable values.
    QCOMPARE(HttpFailure::kindName(transport->kind), HttpFailure::kindName(expected));
    QVERIFY(transport->isUrlLoading());
    // The transport error must be the log's last line and must carry the same description the
    // caller received.
    QCOMPARE(logLines().value(logLines().size() - 1),
             m_logName + QStringLiteral(" transport error: ") + outcome.error().localizedDescription());
    checkSecretNotLogged();
}

void UploadClientFixture::checkSecretNotLogged() const
{
    // A failing line is printed whole, so the leak shows in the test output.
    for (const QString &line : logLines())
        QVERIFY2(!line.contains(m_secret), qPrintable(line));
}

} // namespace murvane::test
