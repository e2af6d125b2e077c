/*
 * Tracks one AuthSession, either passed in or taken from the shell's app state, and turns its
 * signed-in, locked and saved states into the row's texts and its single action. attach replaces
 * the three signal connections, so each session change re-emits changed, the signal every text
 * property notifies on. Every reader checks locked before signed-in, so a locked keyring takes
 * over the whole row.
 */
#include "MainWindow/AccountController.h"

#include "App/AppState.h"
#include "Auth/AuthSession.h"

namespace murvane {

AccountController::AccountController(QObject *parent)
    : QObject(parent)
{
}

AccountController::AccountController(AuthSession &session, QObject *parent)
    : QObject(parent)
{
    attach(&session);
}

void AccountController::setShell(MainWindowShell *shell)
{
    if (m_shell == shell)
        return;
    m_shell = shell;
    // A null shell detaches: m_session becomes null and every reader then reports nobody signed
    // in.
    attach(shell ? &shell->appState().auth() : nullptr);
    emit shellChanged();
}

void AccountController::attach(AuthSession *session)
{
    // Old connections are dropped before the pointer changes, so the previous session's signals
    // stop reaching changed.
    disconnect(m_tokensConnection);
    m_session = session;
    disconnect(m_savedConnection);
    disconnect(m_lockedConnection);
    if (session) {
        m_tokensConnection = connect(session, &AuthSession::tokensChanged, this, &AccountController::changed);
        m_savedConnection = connect(session, &AuthSession::isSessionSavedChanged, this, &AccountController::changed);
        m_lockedConnection = connect(session, &AuthSession::sessionLockedChanged, this, &AccountController::changed);
    }
    // Emitted even for a null session, so bindings re-read after detaching.
    emit changed();
}

bool AccountController::signedIn() const
{
    return m_session && m_session->isSignedIn();
}

bool AccountController::locked() const
{
    return m_session && m_session->isSessionLocked();
}

QString AccountController::title() const
{
    if (locked())
        return lockedTitle();
    if (!signedIn())
        return QStringLiteral("Not signed in");
    const QString email = m_session->email();
    // A session whose token names no address is still a session.
    return email.isEmpty() ? QStringLiteral("Signed in") : email;
}

QString AccountController::description() const
{
    if (locked())
        return QStringLiteral("Your sign-in is kept in a locked keyring. Unlock it with the keyring's password in "
                              "the prompt your desktop shows when you choose Unlock or dictate.");
    if (!signedIn())
        return hasAction() ? QStringLiteral("Sign in to use your Murvane account.") : noAccountServiceNote();
    // The keyring refused the session: it works now, and the user should know it will not last.
    if (!m_session->isSessionSaved())
        return unsavedSessionNote();
    return m_session->email().isEmpty() ? QStringLiteral("Your account did not share an email address.")
                                        : QStringLiteral("Signed in");
}

QString AccountController::actionLabel() const
{
    if (locked())
        return QStringLiteral("Unlock…");
    return signedIn() ? QStringLiteral("Sign out") : QStringLiteral("Sign in…");
}

bool AccountController::hasAction() const
{
    // With nobody signed in, the action exists only when the session has an account service; no
    // session gives false.
    return signedIn() || (m_session && m_session->hasAccountService());
}

void AccountController::act()
{
    if (!hasAction())
        return;
    // The keyring's own prompt asks for its password; the page follows what it comes to.
    if (locked()) {
        m_session->restore({}, AuthSession::Unlock::ask);
        return;
    }
    if (!signedIn()) {
        // Nothing to forget here, so the page only leaves.
        emit signedOut();
        return;
    }
    // signedOut is sent from the callback once sign-out completes; the QPointer skips the emit if
    // this controller was destroyed first.
    m_session->signOut([self = QPointer(this)] {
        if (self)
            emit self->signedOut();
    });
}

} // namespace murvane
