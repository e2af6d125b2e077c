#pragma once
// The base of the HTTP network-client tests: a temporary home and a recording log sink for the
// whole test object, and for each test function a private HttpClient and a fake server listening
// on loopback. A test class derives from it; an init() or cleanup() of its own calls this one's
// first (init) or last (cleanup).

#include "Network/HttpClient.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace murvane::test {

class NetworkClientFixture : public QObject {
    Q_OBJECT

public:
    // logLines() reads this category ("stt", "cleaner").
    explicit NetworkClientFixture(QString logCategory);

protected slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    HttpClient &http() const { return *m_http; }
    // For callbacks that may outlive the test function (late uploads of an abandoned take).
    std::shared_ptr<HttpClient> sharedHttp() const { return m_http; }
    FakeHttpServer &server() const { return *m_server; }
    RecordingLogSink &log() const { return *m_log; }
    const TempHome &home() const { return m_home; }

    // The messages of the fixture's category, in order.
    QStringList logLines() const;

    // A blocking send through the test function's client that first records the request as the
    // caller built it (headers and time-out as given; count sends on the server).
    std::function<HttpResult(const HttpRequest &)> recordingSend();
    QList<HttpRequest> sentRequests() const;

    // The boundary ("Boundary-" and a UUID) of a multipart request's Content-Type; empty when the
    // header is not exactly "multipart/form-data; boundary=…".
    static QByteArray boundaryOf(const RecordedRequest &request);
    // A text field of a multipart body, and the closing file part "audio.wav" carrying `wav`.
    static QByteArray formField(const QByteArray &boundary, const QByteArray &name, const QByteArray &value);
    static QByteArray formFileAndEnd(const QByteArray &boundary, const QByteArray &wav);

private:
    const QString m_logCategory;
    TempHome m_home;
    const std::shared_ptr<RecordingLogSink> m_log = std::make_shared<RecordingLogSink>();
    std::shared_ptr<HttpClient> m_http;
    std::unique_ptr<FakeHttpServer> m_server;
    struct Sent {
        std::mutex mutex;
        QList<HttpRequest> requests;
    };
    std::shared_ptr<Sent> m_sent;
};

} // namespace murvane::test
