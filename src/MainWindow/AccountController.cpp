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
    attach(shell ? &shell->appState().auth() : nullptr);
    emit shellChanged();
}

void AccountController::attach(AuthSession *session)
{
    disconnect(m_tokensConnection);
    m_session = session;
    disconnect(m_savedConnection);
    if (session) {
        m_tokensConnection = connect(session, &AuthSession::tokensChanged, this, &AccountController::changed);
        m_savedConnection = connect(session, &AuthSession::isSessionSavedChanged, this, &AccountController::changed);
    }
    emit changed();
}

bool AccountController::signedIn() const
{
    return m_session && m_session->isSignedIn();
}

QString AccountController::title() const
{
    if (!signedIn())
        return QStringLiteral("Not signed in");
    const QString email = m_session->email();
    // A session whose token names no address is still a session.
    return email.isEmpty() ? QStringLiteral("Signed in") : email;
}

QString AccountController::description() const
{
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
    return signedIn() ? QStringLiteral("Sign out") : QStringLiteral("Sign in…");
}

bool AccountController::hasAction() const
{
    return signedIn() || (m_session && m_session->hasAccountService());
}

void AccountController::act()
{
    if (!hasAction())
        return;
    if (!signedIn()) {
        emit signedOut();
        return;
    }
    m_session->signOut([self = QPointer(this)] {
        if (self)
            emit self->signedOut();
    });
}

} // namespace murvane
