#pragma once
// Take after take into an editor, each judged as the user meets it: pasted once, said so in the
// end, and the user's clipboard back; or left on the clipboard, said so, and the text there.
// Anything else is wrong: pasted twice, pasted while it says to paste it, "Pasted." with nothing
// pasted, or the user's clipboard not back.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane::test {

struct TakeTally {
    // How the test sees the editor and the take.
    struct Probe {
        std::function<QString()> editorText;
        // Whether the take says now that its text was left on the clipboard.
        std::function<bool()> saysLeft;
        // Whether it said so at any moment since its key went up (a read may have come after).
        std::function<bool()> saidLeft;
        std::function<std::optional<QString>()> clipboard;
    };

    int pasted = 0;
    int pastedAfterAll = 0; // of `pasted`: said left on the clipboard first
    int left = 0;
    QStringList wrong;

    // Once the take's key went up: waits for it to end, then counts it.
    void judge(int take, const QString &text, const QString &kept, const Probe &probe);
    QString summary(int takes) const;
};

} // namespace murvane::test
