/*
 * Implements paste posting that picks, afresh for each call, between an XTest poster and a uinput
 * poster by passing the session facts and the kind of window that has the focus to
 * choosePasteRoute. pasteSelection and postPasteChord each route again, so the choice follows the
 * focus from chord to chord. postPasteChord records the poster it went through, and chordTarget
 * asks that same poster. summary turns the same facts into one start-up log line.
 */
#include "Platform/Linux/SessionPasteKeyPoster.h"

namespace murvane {

SessionPasteKeyPoster::SessionPasteKeyPoster(const InputSessionFacts &session, std::shared_ptr<PasteKeyPosting> xTest,
                                             std::shared_ptr<PasteKeyPosting> uinput, FocusedWindowQuery focusedWindow)
    : m_session(session)
    , m_xTest(std::move(xTest))
    , m_uinput(std::move(uinput))
    , m_focusedWindow(std::move(focusedWindow))
{
    // The facts passed in are overridden here, so routing and pasteReach see which posters are
    // actually held rather than what was probed.
    m_session.xTest = m_xTest != nullptr;
    m_session.uinputWritable = m_uinput != nullptr;
}

PasteRoute SessionPasteKeyPoster::route()
{
    // With no query given, the focused window is taken to be an X11 one.
    const FocusedWindowKind focused = m_focusedWindow ? m_focusedWindow() : FocusedWindowKind::x11;
    return choosePasteRoute(m_session, focused);
}

PasteKeyPosting *SessionPasteKeyPoster::posterFor(PastePath path) const
{
    switch (path) {
    case PastePath::xTest:
        return m_xTest.get();
    case PastePath::uinput:
        return m_uinput.get();
    case PastePath::none:
        break;
    }
    // PastePath::none yields null, as does any value outside the enum.
    return nullptr;
}

PasteboardSelection SessionPasteKeyPoster::pasteSelection()
{
    PasteKeyPosting *poster = posterFor(route().path);
    // With no poster for the route, the answer falls back to the clipboard selection.
    return poster ? poster->pasteSelection() : PasteboardSelection::clipboard;
}

bool SessionPasteKeyPoster::postPasteChord()
{
    PasteKeyPosting *poster = posterFor(route().path);
    // Stored even when null, so chordTarget after an unroutable chord gives nullopt and not an
    // earlier poster's target.
    m_lastPoster = poster;
    return poster && poster->postPasteChord();
}

std::optional<quint64> SessionPasteKeyPoster::chordTarget() const
{
    return m_lastPoster ? m_lastPoster->chordTarget() : std::nullopt;
}

QString SessionPasteKeyPoster::summary(const QString &uinputProblem) const
{
    QString xTest;
    if (!m_xTest)
        xTest = QStringLiteral("no XTest");
    else if (m_session.waylandSession)
        xTest = QStringLiteral("XTest on DISPLAY=%1 for X11 windows").arg(m_session.display);
    else
        xTest = QStringLiteral("XTest on DISPLAY=%1").arg(m_session.display);
    QString uinput = m_uinput ? QStringLiteral("a uinput keyboard") : QStringLiteral("no uinput keyboard");
    if (!m_uinput && !uinputProblem.isEmpty())
        uinput += QStringLiteral(" (%1)").arg(uinputProblem);
    QString rest;
    switch (pasteReach(m_session)) {
    case KeyReach::everywhere:
        break;
    case KeyReach::x11Windows:
        rest = QStringLiteral(": texts for Wayland windows stay on the clipboard");
        break;
    case KeyReach::nowhere:
        rest = QStringLiteral(": texts stay on the clipboard");
        break;
    }
    // For example, XTest on :0 in a Wayland session with no uinput gives "paste keys: XTest on
    // DISPLAY=:0 for X11 windows; no uinput keyboard: texts for Wayland windows stay on the
    // clipboard".
    return QStringLiteral("paste keys: %1; %2%3").arg(xTest, uinput, rest);
}

} // namespace murvane
