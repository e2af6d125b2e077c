#pragma once
// A desktop on an X server of the test's own: bare (no window manager, no compositor), or openbox
// (which puts managed windows in frames) with picom compositing it, as most X11 desktops do.
// Stops what it started, by their pids.

#include "testlib/PrivateXServer.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

struct _XDisplay;

namespace murvane::test {

class PrivateDesktop final {
public:
    explicit PrivateDesktop(bool composited);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    // Why it is not up; empty once it is (with openbox and picom ready when asked for).
    QString error() const { return m_error; }
    // The test's own connection to it.
    _XDisplay *display() const { return m_display; }
    // ":N"
    QString name() const { return QString::fromLatin1(m_server.displayName()); }

private:
    void startOnIt(QProcess &process, const QString &program, const QStringList &arguments);
    bool isComposited() const;
    bool hasWindowManager() const;

    QTemporaryDir m_folder;
    PrivateXServer m_server;
    _XDisplay *m_display = nullptr;
    QProcess m_windowManager;
    QProcess m_compositor;
    QString m_error;
};

} // namespace murvane::test
