/*
 * Starts mousepad on one file with an environment that loads GTK's accessibility bridge and keeps
 * its settings in memory. It then polls xdotool until a visible window belonging to the editor's
 * pid appears, and records in m_error why when none does. focusedText() asks a FocusedTextReader
 * about that pid and waits for the answer. stop() ends the process and forgets the window.
 */
#include "testlib/GtkEditorProcess.h"

#include "Platform/FocusedTextReader.h"
#include "testlib/DesktopCommands.h"

#include <QProcessEnvironment>
#include <QTest>

#include <memory>

namespace murvane::test {

GtkEditorProcess::GtkEditorProcess()
{
    // The editor's error output goes to the test's own error output, while its standard output
    // stays with the QProcess.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

GtkEditorProcess::~GtkEditorProcess()
{
    stop();
}

bool GtkEditorProcess::start(const QString &folder, const QString &fileName)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // GTK 3 loads its accessibility bridge only when asked to.
    environment.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
    // An inherited NO_AT_BRIDGE would keep the bridge off, so it is removed.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    m_process.setProcessEnvironment(environment);
    m_filePath = folder + QLatin1Char('/') + fileName;
    m_process.start(QStringLiteral("mousepad"), {m_filePath});
    // A start that does not happen within 5 seconds is reported as mousepad missing.
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("mousepad is not installed (scripts/install-deps)");
        return false;
    }
    const QStringList search{
        QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid())};
    const bool shown = QTest::qWaitFor(
        [&] {
            // Only the first window id is kept; a failed xdotool run gives an empty string, and
            // polling goes on.
            m_window = runCommand(QStringLiteral("xdotool"), search).value_or(QString()).section(u'\n', 0, 0);
            // Stops polling early when the process has exited, which is told apart from a mere
            // time-out below.
            return !m_window.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        15000);
    if (!shown || m_window.isEmpty()) {
        // An editor already running in the session takes the file over and this one quits.
        m_error = m_process.state() == QProcess::NotRunning
            ? QStringLiteral("mousepad quit without a window of its own "
                             "(is one already running?)")
            : QStringLiteral("mousepad showed no window");
        return false;
    }
    return true;
}

void GtkEditorProcess::stop()
{
    stopProcess(m_process);
    m_window.clear();
}

std::optional<QString> GtkEditorProcess::focusedText(FocusedTextReader &reader, int timeoutMs) const
{
    // The answer goes nowhere once the context is gone, so a late one cannot outlive this call.
    QObject context;
    // The outer optional says whether an answer came; the inner one is the reader's answer, which
    // may itself be empty. The shared_ptr keeps it alive for the callback.
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    reader.focusedText(pid(), &context, [answer](std::optional<QString> text) { *answer = std::move(text); });
    // A time-out returns the marker text instead of an empty optional.
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return QStringLiteral("(no answer)");
    return **answer;
}

} // namespace murvane::test
