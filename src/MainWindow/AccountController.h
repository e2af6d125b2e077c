#pragma once
// The account page's one row: who is signed in, and the control that signs out (or, with nobody
// signed in, goes to the welcome screen; in a build that cannot sign in, there is none and the row
// says why); a session the keyring did not save says so. Follows the session as it changes.

#include "MainWindow/MainWindowShell.h"
#include "Support/AppPaths.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlregistration.h>

namespace murvane {

class AuthSession;

class AccountController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(AccountController)
    Q_PROPERTY(murvane::MainWindowShell *shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    // False in a build that cannot sign in while nobody is signed in: the row has no control.
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    Q_PROPERTY(QString pageDescription READ pageDescription CONSTANT)

public:
    static QString pageDescription() { return QStringLiteral("Your Murvane account on this computer."); }
    // The account's name wherever it shows while the stored session is in a locked keyring.
    static QString lockedTitle() { return QStringLiteral("Keyring locked"); }
    static QString noAccountServiceNote()
    {
        return QStringLiteral("Signing in isn't available in this build: it has no account service set up. Murvane "
                              "works without an account with another speech-to-text provider, as the section "
                              "\u201CChoosing the providers\u201D of %1 says.")
            .arg(AppPaths::readmeReference());
    }
    static QString unsavedSessionNote()
    {
        return QStringLiteral("Signed in until Murvane quits: the keyring did not save your session, so you will "
                              "sign in again next time.");
    }

    explicit AccountController(QObject *parent = nullptr);
    explicit AccountController(AuthSession &session, QObject *parent = nullptr);

    MainWindowShell *shell() const { return m_shell; }
    void setShell(MainWindowShell *shell);

    bool signedIn() const;
    // The stored session is in a locked keyring: the page offers to unlock it, not a sign-in.
    bool locked() const;
    QString title() const;
    QString description() const;
    QString actionLabel() const;
    bool hasAction() const;

    // "Sign out": forgets the session, then leaves the page. "Sign in…": only leaves the page.
    // "Unlock…": reads the stored session again, through the keyring's unlock prompt.
    Q_INVOKABLE void act();

signals:
    void shellChanged();
    void changed();
    // The page is done: the window shows the welcome screen.
    void signedOut();

private:
    void attach(AuthSession *session);

    QPointer<MainWindowShell> m_shell;
    QPointer<AuthSession> m_session;
    QMetaObject::Connection m_tokensConnection;
    QMetaObject::Connection m_savedConnection;
    QMetaObject::Connection m_lockedConnection;
};

} // namespace murvane
