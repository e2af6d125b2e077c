#include "testlib/TakeTally.h"

#include <QTest>

namespace murvane::test {

void TakeTally::judge(int take, const QString &text, const QString &kept, const Probe &probe)
{
    // Landed, or told: the bound for the target's read is a few seconds. A read that comes after
    // "left on the clipboard" makes it pasted after all: what counts is how it ends.
    const bool settled = QTest::qWaitFor([&] { return probe.editorText().contains(text) || probe.saysLeft(); }, 40000);
    if (settled && probe.editorText().contains(text)) {
        // Said so in the end, and the user's clipboard comes back.
        const bool back = QTest::qWaitFor([&] { return probe.clipboard() == std::optional(kept) && !probe.saysLeft(); }, 15000);
        QTest::qWait(500);
        if (probe.editorText() != text)
            wrong.append(QStringLiteral("%1: pasted as \"%2\"").arg(take).arg(probe.editorText()));
        else if (!back || probe.saysLeft())
            wrong.append(QStringLiteral("%1: pasted, but %2")
                             .arg(take)
                             .arg(back ? QStringLiteral("said left on the clipboard")
                                       : QStringLiteral("the clipboard did not come back")));
        else {
            ++pasted;
            if (probe.saidLeft())
                ++pastedAfterAll;
        }
    } else if (settled) {
        QTest::qWait(1000);
        if (probe.editorText().contains(text))
            wrong.append(QStringLiteral("%1: said left on the clipboard, then pasted without saying so").arg(take));
        else if (probe.clipboard() != std::optional(text))
            wrong.append(QStringLiteral("%1: said left on the clipboard, but it is not there").arg(take));
        else
            ++left;
    } else {
        wrong.append(QStringLiteral("%1: editor \"%2\", nothing said").arg(take).arg(probe.editorText()));
    }
}

QString TakeTally::summary(int takes) const
{
    return QStringLiteral("%1 takes: %2 pasted whole with the clipboard back (%3 of them after saying left on the "
                          "clipboard), %4 said left on the clipboard, %5 wrong")
        .arg(takes)
        .arg(pasted)
        .arg(pastedAfterAll)
        .arg(left)
        .arg(wrong.size());
}

} // namespace murvane::test
