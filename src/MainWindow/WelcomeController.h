#pragma once
// The welcome screen's form and sign-in flows: the e-mail and password, when each control is
// enabled, the password hint, the notice line, and the four operations (sign in, create an
// account, ask for a reset mail, sign in through the browser) with their outcomes. One lives as
// long as the screen shows; leaving it drops whatever is still under way. The password stays in
// the form only: it is handed to the session for one request and never logged.

#include "Auth/BrowserSignIn.h"
#include "Auth/SupabaseConfig.h"
#include "MainWindow/MainWindowShell.h"
#include "Support/AppPaths.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlregistration.h>

#include <optional>

namespace murvane {

class AuthSession;

class WelcomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(WelcomeController)
    // Set once by the screen: the session and the browser sign-ins come from the window's shell.
    Q_PROPERTY(murvane::MainWindowShell *shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // A browser sign-in is waiting: the notice line offers Cancel.
    Q_PROPERTY(bool waitingForBrowser READ waitingForBrowser NOTIFY busyChanged)
    Q_PROPERTY(bool signInEnabled READ signInEnabled NOTIFY enablingChanged)
    Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY enablingChanged)
    Q_PROPERTY(bool providersEnabled READ providersEnabled NOTIFY enablingChanged)
    Q_PROPERTY(bool showsPasswordHint READ showsPasswordHint NOTIFY passwordChanged)
    // False when this build has no usable sign-in service: the screen says so and stays idle.
    Q_PROPERTY(bool configured READ configured NOTIFY shellChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeIsError READ noticeIsError NOTIFY noticeChanged)
    Q_PROPERTY(QString passwordHint READ passwordHintText CONSTANT)
    Q_PROPERTY(QString browserWait READ browserWaitNotice CONSTANT)

public:
    static inline const QString passwordHint = QStringLiteral("At least 8 characters.");
    static inline const QString browserWaitText = QStringLiteral("Continue in your browser.");
    static inline const QString notConfiguredText = QStringLiteral(
        "Signing in isn't available: this build of Murvane has no account service set up. You can use "
        "Murvane without an account: choose another speech-to-text provider and put its key in the keyring, "
        "as the section \u201CChoosing the providers\u201D of %1 says.").arg(AppPaths::readmeReference());
    static inline const QString confirmationText =
        QStringLiteral("Check your email for a confirmation link, then sign in.");
    static inline const QString resetSentText =
        QStringLiteral("If that email has an account, a reset link is on its way. Open it on any device, set a "
                       "new password, then sign in here.");
    static inline const QString connectionText =
        QStringLiteral("Can't reach the account service. Check your connection.");

    explicit WelcomeController(QObject *parent = nullptr);
    // `browser` may be null: the browser sign-ins then fail with the connection message.
    WelcomeController(AuthSession &session, BrowserSignIn *browser, QObject *parent = nullptr);
    ~WelcomeController() override;

    // What the notice line says when a browser sign-in fails; none for a cancel.
    static std::optional<QString> noticeFor(const BrowserSignIn::Error &error);

    MainWindowShell *shell() const { return m_shell; }
    void setShell(MainWindowShell *shell);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool busy() const { return m_busy; }
    bool waitingForBrowser() const { return m_busy && m_browserFlow; }
    bool signInEnabled() const;
    bool resetEnabled() const;
    bool providersEnabled() const { return configured() && !m_busy; }
    bool showsPasswordHint() const;
    bool configured() const;
    static QString passwordHintText() { return passwordHint; }
    static QString browserWaitNotice() { return browserWaitText; }
    QString notice() const { return m_notice; }
    bool noticeIsError() const { return m_noticeIsError; }

    // Each checks its own conditions again, so a control that fires while disabled does nothing.
    Q_INVOKABLE void submit(bool createAccount);
    Q_INVOKABLE void requestReset();
    // "google" or "apple".
    Q_INVOKABLE void startOAuth(const QString &provider);
    // The notice line's Cancel while the browser sign-in waits.
    Q_INVOKABLE void cancelBrowser();
    // The screen goes away: a flow still under way ends without a word and without signing in here.
    Q_INVOKABLE void leave();

signals:
    void shellChanged();
    void emailChanged();
    void passwordChanged();
    void busyChanged();
    void enablingChanged();
    void noticeChanged();
    // A sign-in finished; the window moves on.
    void signedIn();

private:
    void attach(AuthSession *session, BrowserSignIn *browser);
    // Common start of every operation: busy, no notice, a new flow number.
    quint64 begin(bool browserFlow);
    // Whether `flow` is still the screen's current one; if so it stops being busy.
    bool end(quint64 flow);
    void setBusy(bool busy);
    void setNotice(const QString &text, bool isError);
    void succeeded(const QString &how);
    void failed(const QString &message);

    QPointer<MainWindowShell> m_shell;
    QPointer<AuthSession> m_session;
    QPointer<BrowserSignIn> m_browser;
    QString m_email;
    QString m_password;
    bool m_busy = false;
    bool m_browserFlow = false;
    QString m_notice;
    bool m_noticeIsError = false;
    // Bumped by every start and by leave(): answers of an older flow are dropped.
    quint64 m_flow = 0;
};

} // namespace murvane
