#pragma once
// The base of the whole-take upload client tests: the network-client fixture with the stt log,
// the failure tables every upload client shares (statuses that fail the upload whatever the body,
// transport failures) and the check of an answer's log lines. Every check also makes sure no log
// line shows the key or token the test's uploads carry.

#include "Transcription/TranscriptionError.h"
#include "testlib/NetworkClientFixture.h"
#include "testlib/ScriptedReply.h"

#include <QString>
#include <QTest>
#include <QUrl>

#include <chrono>

namespace murvane::test {

// How an upload's connection fails: a row of the transport table.
enum class TransportFailure {
    refused,  // nobody listens on the port
    dropped,  // the server closes the connection without a word
    timedOut, // the server never answers (the upload's time-out is transportTimeout)
};

class UploadClientFixture : public NetworkClientFixture {
    Q_OBJECT

public:
    // `logName` starts the client's log lines ("groq batch"); `secret` is the key or token the
    // test's uploads carry.
    UploadClientFixture(QString logName, QString secret);

protected:
    using Outcome = Result<QString, TranscriptionError>;

    // For an upload that got `reply`: one request, then the log's second line is the status line
    // and `lineAfterStatus` the one after it, the last (none when empty).
    void checkAnswerLog(const ScriptedReply &reply, const QString &lineAfterStatus) const;

    // Non-2xx answers (column "reply"), each with its body as the log shows it (column
    // "loggedBody"): the first 300 characters, or "<non-utf8 or empty>". A test adds rows of its
    // own after them.
    static void addFailureStatusRows();
    // For such a row: the upload fails with the client's own BatchError::httpStatus, and the log
    // has the status and the body.
    template <typename BatchError>
    void checkFailureStatus(const Outcome &outcome, const ScriptedReply &reply, const QString &loggedBody) const
    {
        QVERIFY(!outcome);
        const BatchError *error = outcome.error().template as<BatchError>();
        QVERIFY2(error, qPrintable(outcome.error().localizedDescription()));
        QCOMPARE(error->kind, BatchError::Kind::httpStatus);
        QCOMPARE(error->status, reply.status);
        checkAnswerLog(reply, m_logName + QStringLiteral(" non-2xx body: ") + loggedBody);
    }

    // Column "failure": a TransportFailure.
    static void addTransportFailureRows();
    static constexpr std::chrono::milliseconds transportTimeout{150};
    // Readies the server for `failure`; the base URL to upload to.
    QUrl arrangeTransportFailure(TransportFailure failure) const;
    // The transport's failure reaches the caller unchanged, as a URL-loading failure, and the
    // log's last line says so.
    void checkTransportFailure(const Outcome &outcome, TransportFailure failure) const;

private:
    void checkSecretNotLogged() const;

    const QString m_logName;
    const QString m_secret;
};

} // namespace murvane::test
