/*
 * Holds the welcome form and runs its sign-in operations against an AuthSession and a
 * BrowserSignIn. Every operation first calls begin(), which clears the notice, sets busy and
 * returns a new flow number. Its asynchronous answer captures that number with a QPointer to the
 * controller, and acts only if the controller still exists and end() finds the number still
 * current. leave() and each new operation bump the number, so older answers are dropped without a
 * word. The enabling properties are recomputed on read and announced through enablingChanged.
 */
#include "MainWindow/WelcomeController.h"

#include "App/AppState.h"
#include "Auth/AuthSession.h"
#include "Auth/WelcomeForm.h"
#include "Support/Log.h"
#include "Support/RawEnum.h"
#include "Support/UnicodeText.h"

namespace murvane {

namespace {

// The address the session is given: the field keeps what was typed.
QString normalisedEmail(const QString &email)
{
    return UnicodeText::lowercased(UnicodeText::trimmed(email));
}

} // namespace

WelcomeController::WelcomeController(QObject *parent)
    : QObject(parent)
{
}

WelcomeController::WelcomeController(AuthSession &session, BrowserSignIn *browser, QObject *parent)
    : QObject(parent)
{
    // Attaching here, with no shell, gives the same enabling and not-configured notice as a later
    // setShell.
    attach(&session, browser);
}

WelcomeController::~WelcomeController()
{
    // Destruction acts as a leave: a waiting browser flow is cancelled, the flow number moves on,
    // and the password is cleared.
    leave();
}

std::optional<QString> WelcomeController::noticeFor(const BrowserSignIn::Error &error)
{
    // A cancel gets no notice; a service error shows its own message; any other kind of error
    // shows the connection text.
    if (std::holds_alternative<WebAuthCancelled>(error))
        return std::nullopt;
    if (const auto *service = std::get_if<SupabaseAuthError>(&error))
        return service->userMessage();
    return connectionText;
}

void WelcomeController::setShell(MainWindowShell *shell)
{
    // Setting the same shell again does nothing, so a flow under way is not dropped.
    if (m_shell == shell)
        return;
    // Leaving first drops answers still due from the old session and clears the password.
    leave();
    m_shell = shell;
    if (shell)
        attach(&shell->appState().auth(), shell->browserSignIn());
    else
        attach(nullptr, nullptr);
    emit shellChanged();
}

void WelcomeController::attach(AuthSession *session, BrowserSignIn *browser)
{
    m_session = session;
    m_browser = browser;
    // configured, and so every enabling property, depends on the session just set.
    emit enablingChanged();
    // A null session shows no notice, while a session without an account service shows the
    // not-configured text as a non-error notice.
    if (session && !configured())
        setNotice(notConfiguredText, false);
}

void WelcomeController::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit emailChanged();
    emit enablingChanged();
}

void WelcomeController::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
    emit enablingChanged();
}

bool WelcomeController::configured() const
{
    return m_session && m_session->hasAccountService();
}

bool WelcomeController::signInEnabled() const
{
    // The busy check stops a second submit while the first is still waiting.
    return configured() && !m_busy && WelcomeForm::canSubmit(m_email, m_password);
}

bool WelcomeController::resetEnabled() const
{
    return configured() && !m_busy && WelcomeForm::canRequestReset(m_email);
}

bool WelcomeController::showsPasswordHint() const
{
    // The same count as the form's rule, so the hint goes exactly when sign-in can be enabled.
    return !m_password.isEmpty() && UnicodeText::graphemeCount(m_password) < 8;
}

void WelcomeController::submit(bool createAccount)
{
    if (!signInEnabled())
        return;
    const QString email = normalisedEmail(m_email);
    const quint64 flow = begin(false);
    // The answer may arrive after this controller is destroyed; the QPointer is then null and the
    // callback returns.
    QPointer<WelcomeController> self(this);
    if (!createAccount) {
        m_session->signIn(email, m_password, [self, flow](Result<Success, SupabaseAuthError> result) {
            // end() fails once leave() or a newer operation has bumped the flow, so a stale answer
            // neither signs in nor shows a notice.
            if (!self || !self->end(flow))
                return;
            if (!result) {
                self->failed(result.error().userMessage());
                return;
            }
            // The password is cleared only on success, so a failed attempt can be retried without
            // retyping.
            self->setPassword(QString());
            self->succeeded(QStringLiteral("password"));
        });
        return;
    }
    m_session->signUp(email, m_password, [self, flow](Result<SignUpOutcome, SupabaseAuthError> result) {
        if (!self || !self->end(flow))
            return;
        if (!result) {
            self->failed(result.error().userMessage());
            return;
        }
        // Needing confirmation is not a sign-in: no signedIn, the password stays, and the notice
        // is not an error.
        if (result.value().kind == SignUpOutcome::Kind::confirmationRequired) {
            self->setNotice(confirmationText, false);
            return;
        }
        self->setPassword(QString());
        self->succeeded(QStringLiteral("new account"));
    });
}

void WelcomeController::requestReset()
{
    if (!resetEnabled())
        return;
    const QString email = normalisedEmail(m_email);
    const quint64 flow = begin(false);
    // A successful request only shows the reset notice; it never emits signedIn.
    m_session->requestPasswordReset(email, [self = QPointer(this), flow](Result<Success, SupabaseAuthError> result) {
        if (!self || !self->end(flow))
            return;
        if (!result)
            self->failed(result.error().userMessage());
        else
            self->setNotice(resetSentText, false);
    });
}

void WelcomeController::startOAuth(const QString &providerName)
{
    // A provider string that matches no OAuthProvider is ignored.
    const std::optional<OAuthProvider> provider = fromRawValue<OAuthProvider>(providerName);
    if (!provider || !providersEnabled())
        return;
    // begin() runs before the browser check, so even the null-browser case passes through busy and
    // waiting.
    const quint64 flow = begin(true);
    if (!m_browser) {
        // The failure is queued rather than reported at once, so busy turns on and then off in a
        // later event-loop turn, like a real asynchronous answer.
        QMetaObject::invokeMethod(
            this, [this, flow] { if (end(flow)) failed(connectionText); }, Qt::QueuedConnection);
        return;
    }
    auto done = [self = QPointer(this), flow, providerName](Result<Success, BrowserSignIn::Error> result) {
        if (!self || !self->end(flow))
            return;
        if (result) {
            self->succeeded(providerName);
            return;
        }
        // For a cancel, end() has already cleared busy and noticeFor gives nothing, so the notice
        // line stays empty.
        if (const std::optional<QString> notice = noticeFor(result.error()))
            self->failed(*notice);
    };
    // Any provider other than google goes to the Apple sign-in.
    if (*provider == OAuthProvider::google)
        m_browser->signInWithGoogle(std::move(done));
    else
        m_browser->signInWithApple(std::move(done));
}

void WelcomeController::cancelBrowser()
{
    // Ends through the flow's own answer (a cancel: no notice).
    if (waitingForBrowser() && m_browser)
        m_browser->cancel();
}

void WelcomeController::leave()
{
    // Read before the flow number moves on; bumping it makes the answer to the cancel below fail
    // end() and be ignored.
    const bool browserRunning = waitingForBrowser();
    ++m_flow;
    if (browserRunning && m_browser)
        m_browser->cancel();
    m_password.clear();
}

quint64 WelcomeController::begin(bool browserFlow)
{
    setNotice(QString(), false);
    m_browserFlow = browserFlow;
    setBusy(true);
    // Pre-increment, so the first flow is 1 and never matches the starting value 0.
    return ++m_flow;
}

bool WelcomeController::end(quint64 flow)
{
    // An old flow changes no state.
    if (flow != m_flow)
        return false;
    setBusy(false);
    m_browserFlow = false;
    return true;
}

void WelcomeController::setBusy(bool busy)
{
    // busy feeds every enabling property, so both signals go out, but only on a real change.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
    emit enablingChanged();
}

void WelcomeController::setNotice(const QString &text, bool isError)
{
    // Setting the same text and kind again emits nothing.
    if (m_notice == text && m_noticeIsError == isError)
        return;
    m_notice = text;
    m_noticeIsError = isError;
    emit noticeChanged();
}

void WelcomeController::succeeded(const QString &how)
{
    Log::stt().notice(QStringLiteral("signed in from the welcome screen (%1)").arg(how));
    // Reached only from an answer whose flow end() accepted.
    emit signedIn();
}

void WelcomeController::failed(const QString &message)
{
    // The message can quote the service, and the service can quote the address: not logged.
    Log::stt().notice(QStringLiteral("a sign-in from the welcome screen failed"));
    setNotice(message, true);
}

} // namespace murvane
