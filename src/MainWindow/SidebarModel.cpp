/*
 * Turns the router's section, the shell's account flag and appearance, the live caption's dot and
 * trigger label, the key-watch state and the auth session into the properties the sidebar reads.
 * The constructor forwards each source's change signal either straight to a notify signal or to
 * updateSelectedRow and updateHint. Those two cache a string and emit only when it changes; the
 * other properties are worked out again on each read. The static mappings need no instance, and
 * clicks write back only to the router, the shell or the stored preferences.
 */
#include "MainWindow/SidebarModel.h"

#include "App/AppState.h"
#include "App/LiveCaption.h"
#include "Auth/AuthSession.h"
#include "MainWindow/AccountController.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowShell.h"
#include "Settings/Preferences.h"

#include <QVariantMap>

namespace murvane {

namespace {

// One navigation row. The title and symbol are string literals, turned into QString only in
// items().
struct NavRow {
    SidebarSection section;
    const char *title;
    const char *symbol;
};

// The order of this array is the order the rows are listed in.
constexpr NavRow navRows[] = {
    {SidebarSection::home, "Home", "house"},
    {SidebarSection::history, "History", "clock"},
    {SidebarSection::dictionary, "Dictionary", "character.book.closed"},
    {SidebarSection::settings, "Settings", "gearshape"},
};

} // namespace

// The caption model is parented to this sidebar, so it is destroyed with it.
SidebarModel::SidebarModel(AppState &state, MainWindowRouter &router, MainWindowShell &shell, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_router(router)
    , m_shell(shell)
    , m_caption(new LiveCaptionModel(state, this))
{
    // The highlighted row depends on both the router's selection and the account-pane flag, so a
    // change to either recomputes it.
    connect(&router, &MainWindowRouter::selectionChanged, this, &SidebarModel::updateSelectedRow);
    connect(&shell, &MainWindowShell::showingAccountChanged, this, &SidebarModel::updateSelectedRow);
    connect(&shell, &MainWindowShell::showingAccountChanged, this, &SidebarModel::accountSelectedChanged);
    connect(&shell, &MainWindowShell::darkChanged, this, &SidebarModel::darkChanged);
    // One caption change drives both the dot-derived status properties and the hint, because the
    // hint depends on the dot.
    connect(m_caption, &LiveCaptionModel::captionChanged, this, &SidebarModel::statusChanged);
    connect(m_caption, &LiveCaptionModel::captionChanged, this, &SidebarModel::updateHint);
    connect(m_caption, &LiveCaptionModel::triggerLabelChanged, this, &SidebarModel::updateHint);
    // A change in how the key is watched changes the hint's wording.
    connect(&state, &AppState::keyWatchChanged, this, &SidebarModel::updateHint);
    // Three session signals all become accountChanged; every account property is recomputed on
    // read, so one notify signal covers them.
    connect(&state.auth(), &AuthSession::tokensChanged, this, &SidebarModel::accountChanged);
    connect(&state.auth(), &AuthSession::isSessionSavedChanged, this, &SidebarModel::accountChanged);
    connect(&state.auth(), &AuthSession::sessionLockedChanged, this, &SidebarModel::accountChanged);
    // Without these calls, selectedRow and hint would stay empty until the first signal arrived.
    updateSelectedRow();
    updateHint();
}

SidebarModel::~SidebarModel() = default;

QVariantList SidebarModel::items()
{
    QVariantList list;
    for (const NavRow &row : navRows) {
        // The section goes out as its raw string, the same form clickRow accepts and selectedRow
        // reports.
        list.append(QVariantMap{{QStringLiteral("section"), rawValue(row.section)},
                                {QStringLiteral("title"), QString::fromUtf8(row.title)},
                                {QStringLiteral("symbol"), QString::fromUtf8(row.symbol)}});
    }
    return list;
}

// Any value other than ready or listening, including an unknown string, is muted.
QString SidebarModel::dotToneFor(const QString &dot)
{
    if (dot == QLatin1String("ready"))
        return QStringLiteral("good");
    if (dot == QLatin1String("listening"))
        return QStringLiteral("bad");
    return QStringLiteral("muted");
}

QString SidebarModel::statusWordFor(const QString &dot)
{
    if (dot == QLatin1String("listening"))
        return QStringLiteral("Listening…");
    if (dot == QLatin1String("transcribing"))
        return QStringLiteral("Transcribing…");
    if (dot == QLatin1String("paused"))
        return QStringLiteral("Paused");
    if (dot == QLatin1String("notWatched"))
        return QStringLiteral("Key not watched");
    if (dot == QLatin1String("cannotTranscribe"))
        return QStringLiteral("Can't transcribe");
    if (dot == QLatin1String("checking"))
        return QStringLiteral("Checking\u2026");
    // "ready" and any unrecognised value both read "Ready".
    return QStringLiteral("Ready");
}

QString SidebarModel::hintFor(const QString &triggerLabel, KeyWatch watch)
{
    // Only the first character is upper-cased, so "ctrl" becomes "Ctrl"; an empty label leaves
    // just " to dictate".
    const QString key = triggerLabel.left(1).toUpper() + triggerLabel.mid(1);
    // Only everywhere falls through to the generic hint; needsInputMonitoring and failed ignore
    // the key entirely.
    switch (watch) {
    case KeyWatch::everywhere:
        break;
    case KeyWatch::x11WindowsOnly:
        return key + QStringLiteral(" in X11 windows");
    case KeyWatch::needsInputMonitoring:
        return QStringLiteral("Needs Input Monitoring");
    case KeyWatch::failed:
        return QStringLiteral("The log file says why");
    }
    return key + QStringLiteral(" to dictate");
}

QString SidebarModel::accountNameFor(const std::optional<QString> &email)
{
    if (!email)
        return QStringLiteral("Not signed in");
    // SkipEmptyParts makes "@host" give "host", and "@@" give no pieces at all, so the whole "@@"
    // is returned.
    const QStringList pieces = email->split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? *email : pieces.first();
}

bool SidebarModel::accountSelected() const
{
    return m_shell.showingAccount();
}

bool SidebarModel::dark() const
{
    return m_shell.dark();
}

QString SidebarModel::appearanceSymbol() const
{
    return dark() ? QStringLiteral("sun.max") : QStringLiteral("moon");
}

QString SidebarModel::appearanceLabel() const
{
    return dark() ? QStringLiteral("Switch to light mode") : QStringLiteral("Switch to dark mode");
}

QString SidebarModel::dot() const
{
    return rawValue(m_caption->dot());
}

void SidebarModel::updateHint()
{
    // While the provider cannot transcribe or is still being checked, the provider's own short
    // hint replaces the key instructions.
    const LiveCaptionDot dot = m_caption->dot();
    const QString hint = dot == LiveCaptionDot::cannotTranscribe || dot == LiveCaptionDot::checking
        ? m_state.providerReadiness().shortHint()
        : hintFor(m_caption->triggerLabel(), m_state.keyWatch());
    // Skipping equal values keeps QML bindings from re-evaluating on caption changes that leave
    // the text alone.
    if (hint == m_hint)
        return;
    m_hint = hint;
    emit hintChanged();
}

QString SidebarModel::accountName() const
{
    // Signed in once the keyring is unlocked: not "Not signed in", which invites a second sign-in.
    if (m_state.auth().isSessionLocked())
        return AccountController::lockedTitle();
    const std::optional<AuthTokens> &tokens = m_state.auth().tokens();
    // A session whose token shares no address is still a signed-in account.
    if (tokens && !tokens->email && m_state.auth().isSignedIn())
        return QStringLiteral("Signed in");
    // With tokens carrying an address this gives its local part; with no tokens, or tokens without
    // an address while not signed in, it gives "Not signed in".
    return accountNameFor(tokens ? tokens->email : std::nullopt);
}

bool SidebarModel::signedIn() const
{
    return m_state.auth().isSignedIn();
}

QString SidebarModel::accountStatus() const
{
    // A signed-out account has an empty status line.
    if (!signedIn())
        return {};
    return m_state.auth().isSessionSaved() ? QStringLiteral("Signed in") : QStringLiteral("Signed in until quit");
}

QString SidebarModel::accountAccessibleName() const
{
    const std::optional<AuthTokens> &tokens = m_state.auth().tokens();
    // A signed-in account without an address would read its name as "Signed in" too, so only the
    // status is spoken, e.g. "Signed in until quit. Opens Account".
    if (signedIn() && !(tokens && tokens->email))
        return accountStatus() + QStringLiteral(". Opens Account");
    return signedIn() ? accountName() + QStringLiteral(", ") + accountStatus() + QStringLiteral(". Opens Account")
                      : accountName() + QStringLiteral(". Opens Account");
}

void SidebarModel::clickRow(const QString &section)
{
    // A string that names no section is ignored.
    const std::optional<SidebarSection> target = fromRawValue<SidebarSection>(section);
    if (!target)
        return;
    // The account page closes even when the clicked row is already the selected one.
    m_shell.setShowingAccount(false);
    if (m_router.selection() != *target)
        m_router.setSelection(*target);
}

void SidebarModel::clickAccount()
{
    m_shell.showAccount();
}

void SidebarModel::toggleAppearance()
{
    // This is based on the effective appearance, so while following a dark desktop a toggle stores
    // light.
    m_state.preferences().setAppearance(dark() ? AppAppearance::light : AppAppearance::dark);
}

void SidebarModel::quit()
{
    m_shell.quit();
}

void SidebarModel::updateSelectedRow()
{
    // An empty string means no row is highlighted.
    QString row;
    if (!m_shell.showingAccount()) {
        switch (m_router.selection()) {
        case SidebarSection::home:
        case SidebarSection::history:
        case SidebarSection::dictionary:
        case SidebarSection::settings:
            row = rawValue(m_router.selection());
            break;
        // Permissions is reached from settings, so the settings row stays highlighted.
        case SidebarSection::permissions:
            row = QStringLiteral("settings");
            break;
        // The welcome page highlights no row.
        case SidebarSection::welcome:
            break;
        }
    }
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    emit selectedRowChanged();
}

} // namespace murvane
