#pragma once
// What delivering a take came to.

#include <QString>

namespace murvane {

// Why nothing could be typed: the focus on a password field, a keyring or password prompt on
// screen, or another program holding the keyboard (its grab takes the keys). The text is kept.
enum class PasteWithheld { no, passwordField, keyringPrompt, keyboardHeld };

struct PipelineResult {
    // leftOnClipboard: no paste keys reached the focused window, or none were sent (`withheld`
    // says why); the text waits on the clipboard.
    enum class Kind { pasted, leftOnClipboard, noSpeech, cancelled };

    Kind kind = Kind::noSpeech;
    QString text; // the text handed to the paster, with any leading blank that was added
    PasteWithheld withheld = PasteWithheld::no;

    static PipelineResult pasted(QString text) { return {Kind::pasted, std::move(text)}; }
    static PipelineResult leftOnClipboard(QString text, PasteWithheld withheld = PasteWithheld::no)
    {
        return {Kind::leftOnClipboard, std::move(text), withheld};
    }
    static PipelineResult noSpeech() { return {Kind::noSpeech, {}}; }
    static PipelineResult cancelled() { return {Kind::cancelled, {}}; }

    bool operator==(const PipelineResult &) const = default;
};

} // namespace murvane
