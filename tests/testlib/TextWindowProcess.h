#pragma once
// Runs the desktop tests' text window (tests/helpers/TextWindow.cpp) in a process of its own on
// the test's X display, sends it commands and collects what it reports.

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace murvane::test {

class TextWindowProcess final : public QObject {
    Q_OBJECT

public:
    // The helper's path comes from $MURVANE_TEXT_WINDOW (set by the build for desktop tests).
    static QString program();

    TextWindowProcess();
    ~TextWindowProcess() override; // stops the process

    // Starts it and waits until its window is active with the plain field focused.
    bool start(const QStringList &arguments = {}, const QProcessEnvironment &extra = {});
    qint64 pid() const { return m_process.processId(); }

    // One command line; `text` is sent percent-encoded when it is not null.
    void send(const QString &verb, const QString &name = {}, const QString &text = QString());
    // Whether a reported line equals `line`, waiting up to `timeoutMs` for it.
    bool waitForLine(const QString &line, int timeoutMs = 5000);

    QStringList lines() const { return m_lines; }
    void clearLines() { m_lines.clear(); }
    // The plain field's text as last reported.
    QString fieldText() const { return m_fieldText; }

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QString m_fieldText;
};

} // namespace murvane::test
