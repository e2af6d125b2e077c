/*
 * Brings the editor's desktop up in order and stops at the first problem, returning its
 * description: the session check, the accessibility bus, our own accessibility coming on, then the
 * editor started in the temporary home with its window made active. An empty string means every
 * step succeeded.
 */
#include "testlib/GtkEditorDesktop.h"

#include "testlib/DesktopCommands.h"

#include <QAccessible>
#include <QTest>

namespace murvane::test {

QString GtkEditorDesktop::start()
{
    if (const QString problem = desktopSessionProblem(); !problem.isEmpty())
        return problem;
    if (!accessibility.start())
        return accessibility.error();
    // What asking for accessibility does: every toolkit, ours included, joins the bus.
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
        return QStringLiteral("our own accessibility did not come on with the bus");
    if (!editor.start(home.path()))
        return editor.error();
    if (!activateWindow(editor.window()))
        return QStringLiteral("the editor's window did not become active");
    return {};
}

} // namespace murvane::test
