/*
 * Drives the text-window helper as a child process through a line protocol. Commands go to its
 * stdin, and its stdout is split into lines. Those lines are gathered by readOutput, which runs
 * from the event loop that QTest::qWaitFor keeps running inside waitForLine. Lines that start with
 * "text " also update the field text.
 */
#include "testlib/TextWindowProcess.h"

#include <QTest>
#include <QUrl>

namespace murvane::test {

QString TextWindowProcess::program()
{
    return qEnvironmentVariable("MURVANE_TEXT_WINDOW");
}

TextWindowProcess::TextWindowProcess()
{
    // stderr goes straight to the test's stderr, so stdout carries only protocol lines.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &TextWindowProcess::readOutput);
}

TextWindowProcess::~TextWindowProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the helper quits when its input ends
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool TextWindowProcess::start(const QStringList &arguments, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Keys in `extra` override the system environment, including QT_QPA_PLATFORM.
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    m_process.setProcessEnvironment(environment);
    m_process.start(program(), arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    // start succeeds only once the helper reports "ready" within 10 seconds.
    return waitForLine(QStringLiteral("ready"), 10000);
}

void TextWindowProcess::send(const QString &verb, const QString &name, const QString &text)
{
    QByteArray line = verb.toUtf8();
    if (!name.isEmpty())
        line += ' ' + name.toUtf8();
    // A null `text` adds nothing. An empty but non-null one still adds the separating space, so
    // the helper receives an empty argument.
    if (!text.isNull())
        line += ' ' + QUrl::toPercentEncoding(text);
    m_process.write(line + '\n');
}

bool TextWindowProcess::waitForLine(const QString &line, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_lines.contains(line); }, timeoutMs);
}

void TextWindowProcess::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // Only complete lines are consumed. A partial tail stays in m_pending until the rest of it
    // arrives.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        // The text after "text " is percent-decoded.
        if (line.startsWith(QLatin1String("text ")))
            m_fieldText = QUrl::fromPercentEncoding(line.mid(5).toUtf8());
        m_lines.append(line);
    }
}

} // namespace murvane::test
