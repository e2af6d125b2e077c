#pragma once
// What delivering a take came to.

#include <QString>

namespace murvane {

struct PipelineResult {
    // leftOnClipboard: no paste keys reached the focused window; the text waits on the clipboard.
    enum class Kind { pasted, leftOnClipboard, noSpeech, cancelled };

    Kind kind = Kind::noSpeech;
    QString text; // the text handed to the paster, with any leading blank that was added

    static PipelineResult pasted(QString text) { return {Kind::pasted, std::move(text)}; }
    static PipelineResult leftOnClipboard(QString text) { return {Kind::leftOnClipboard, std::move(text)}; }
    static PipelineResult noSpeech() { return {Kind::noSpeech, {}}; }
    static PipelineResult cancelled() { return {Kind::cancelled, {}}; }

    bool operator==(const PipelineResult &) const = default;
};

} // namespace murvane
