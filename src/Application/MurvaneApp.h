#pragma once
// The application as the desktop sees it: the composition root with everything it builds, the
// delegate's launch sequence over it, the tray's requests, the one main window, opened on request
// and released when closed, and the one way of quitting.

#include "Application/AppDelegate.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace murvane {

class SingleInstance;

class MurvaneApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MurvaneApp)

public:
    MurvaneApp(const PlatformBackends &platform, AppRoot::Options options, AppDelegate::Environment environment,
               QObject *parent = nullptr);
    ~MurvaneApp() override;

    // The launch sequence; the tray shows and the window opens when it should.
    void launch();

    // The user started the app again while this copy runs.
    void reopen();
    // A sign-in callback URL another launch handed over; false when no sign-in waits for it.
    bool handleCallbackUrl(const QUrl &url);

    // The one way the app quits (the tray, the window's Ctrl+Q, a signal, a relaunch): the first
    // part of quitting runs while everything still does (AppRoot::prepareToQuit), then the event
    // loop ends; the destructor tears down without turning it again.
    void quit();
    bool isQuitting() const { return m_quitting; }
    // How long the workers are waited for once the app is gone (from when quitting began).
    QDeadlineTimer workersDeadline() const;

    // Serves the launches that come after this one: their requests while it runs, the answer
    // "quitting" once it quits.
    void serveLaunches(SingleInstance &instance);

    AppRoot &root() const { return *m_root; }
    AppDelegate &delegate() const { return *m_delegate; }
    bool isMainWindowVisible() const;

signals:
    // Quitting has begun: a launch from now on is told so.
    void quitting();

private:
    void beginQuit(std::function<void()> done);
    // The display is gone (ProcessEnd::endForLostDisplay): the part of a quit that needs none, with
    // the event loop standing still. The process ends after it.
    void endWithoutDisplay();

    std::unique_ptr<AppRoot> m_root;
    // What ends the event loop (the environment's quit).
    std::function<void()> m_endEventLoop;
    std::unique_ptr<AppDelegate> m_delegate;
    bool m_quitting = false;
};

} // namespace murvane
