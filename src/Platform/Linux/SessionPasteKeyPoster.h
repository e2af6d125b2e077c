#pragma once
// Posts each paste chord the way the session allows for the window that has the focus at that
// moment (InputSession): XTest into X11 windows, the uinput keyboard into others, and nothing where
// neither reaches (the paster then leaves the text on the clipboard). In a Wayland session XTest
// reaches XWayland windows only, so the choice is made again for every chord.

#include "Platform/Linux/InputSession.h"
#include "Platform/PasteKeyPosting.h"

#include <functional>
#include <memory>

namespace murvane {

class SessionPasteKeyPoster final : public PasteKeyPosting {
public:
    using FocusedWindowQuery = std::function<FocusedWindowKind()>;

    // `xTest` and `uinput` are the posters that work in this session, either may be null; `session`
    // says which session it is (its XTest and uinput facts come from the two posters).
    SessionPasteKeyPoster(const InputSessionFacts &session, std::shared_ptr<PasteKeyPosting> xTest,
                          std::shared_ptr<PasteKeyPosting> uinput, FocusedWindowQuery focusedWindow);

    PasteRoute route() override;
    PasteboardSelection pasteSelection() override;
    bool postPasteChord() override;
    std::optional<quint64> chordTarget() const override;

    // For the log at start-up: what reaches which windows; `uinputProblem` says why there is no
    // uinput keyboard, when known.
    QString summary(const QString &uinputProblem = {}) const;

private:
    PasteKeyPosting *posterFor(PastePath path) const;

    InputSessionFacts m_session;
    const std::shared_ptr<PasteKeyPosting> m_xTest;
    const std::shared_ptr<PasteKeyPosting> m_uinput;
    const FocusedWindowQuery m_focusedWindow;
    PasteKeyPosting *m_lastPoster = nullptr; // the one the last chord went through
};

} // namespace murvane
