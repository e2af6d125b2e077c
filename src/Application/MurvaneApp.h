#pragma once
// The application as the desktop sees it: the composition root with everything it builds, the
// delegate's launch sequence over it, the tray's requests, and the one main window, opened on
// request and released when closed.

#include "Application/AppDelegate.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace murvane {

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
    // The tray's Quit and the window's (Ctrl+Q) both end here.
    void quit();

    AppRoot &root() const { return *m_root; }
    AppDelegate &delegate() const { return *m_delegate; }
    bool isMainWindowVisible() const;

private:
    std::unique_ptr<AppRoot> m_root;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace murvane
