/*
 * Shared groundwork for the network-client tests. A log sink is installed for the whole test case,
 * and each test function gets a cleared log, a fresh HttpClient, a fresh record of sent requests
 * and a listening FakeHttpServer. recordingSend wraps the HttpClient so each request is recorded
 * before it goes out. The multipart helpers build the exact bodies that tests compare against.
 */
#include "testlib/NetworkClientFixture.h"

#include "Support/Log.h"

#include <QRegularExpression>
#include <QTest>

namespace murvane::test {

NetworkClientFixture::NetworkClientFixture(QString logCategory)
    : m_logCategory(std::move(logCategory))
{
}

void NetworkClientFixture::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Every log call from here until cleanupTestCase lands in m_log; logLines() then filters it by
    // this fixture's category.
    Log::setSystemSink(m_log);
}

void NetworkClientFixture::cleanupTestCase()
{
    Log::setSystemSink(nullptr);
}

void NetworkClientFixture::init()
{
    m_log->clear();
    m_sent = std::make_shared<Sent>();
    m_http = std::make_shared<HttpClient>();
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->listen());
}

void NetworkClientFixture::cleanup()
{
    m_server.reset();
    m_http.reset();
}

QStringList NetworkClientFixture::logLines() const
{
    QStringList lines;
    for (const auto &entry : m_log->entriesIn(m_logCategory))
        lines.append(entry.message);
    return lines;
}

std::function<HttpResult(const HttpRequest &)> NetworkClientFixture::recordingSend()
{
    // The lambda captures shared pointers, so a send function kept after cleanup() still has its
    // record and its client. The lock is released before sending, so a slow send does not block
    // sentRequests().
    return [sent = m_sent, http = m_http](const HttpRequest &request) {
        {
            std::lock_guard lock(sent->mutex);
            sent->requests.append(request);
        }
        return http->send(request);
    };
}

QList<HttpRequest> NetworkClientFixture::sentRequests() const
{
    std::lock_guard lock(m_sent->mutex);
    return m_sent->requests;
}

QByteArray NetworkClientFixture::boundaryOf(const RecordedRequest &request)
{
    static const QRegularExpression pattern(QStringLiteral("^multipart/form-data; boundary=(Boundary-[0-9A-F-]{36})$"));
    // A Content-Type that does not match the pattern gives an empty boundary.
    return pattern.match(QString::fromUtf8(request.header("Content-Type"))).captured(1).toUtf8();
}

QByteArray NetworkClientFixture::formField(const QByteArray &boundary, const QByteArray &name, const QByteArray &value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

QByteArray NetworkClientFixture::formFileAndEnd(const QByteArray &boundary, const QByteArray &wav)
{
    return "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
          "Content-Type: audio/wav\r\n\r\n"
        + wav + "\r\n--" + boundary + "--\r\n";
}

} // namespace murvane::test
