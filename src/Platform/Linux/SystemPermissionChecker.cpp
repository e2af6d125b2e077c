/*
 * Reports permissions from InputSession's choices. Input monitoring follows the key source's reach
 * from chooseKeySource, and accessibility follows pasteReach; each reach is mapped to a status and
 * a scope. Each query copies the probed session facts and refreshes only the uinput and keyboard
 * facts from the device nodes.
 */
#include "Platform/Linux/SystemPermissionChecker.h"

#include "Platform/Evdev/EvdevKeySource.h"
#include "Platform/Uinput/UinputPasteKeyPoster.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace murvane {

namespace {

PermissionGrant grantFor(KeyReach reach)
{
    switch (reach) {
    case KeyReach::everywhere:
        return {PermissionStatus::granted, PermissionScope::everywhere};
    case KeyReach::x11Windows:
        return {PermissionStatus::granted, PermissionScope::x11WindowsOnly};
    case KeyReach::nowhere:
        break;
    }
    // KeyReach::nowhere, or any value outside the enum, gives denied with scope everywhere.
    return {PermissionStatus::denied, PermissionScope::everywhere};
}

} // namespace

SystemPermissionChecker::SystemPermissionChecker(PermissionSessionFacts facts)
    : m_facts(std::move(facts))
{
}

PermissionSessionFacts SystemPermissionChecker::probeSession()
{
    return PermissionSessionFacts{probeInputSession()};
}

PermissionGrant SystemPermissionChecker::inputMonitoringIn(const InputSessionFacts &facts)
{
    return grantFor(chooseKeySource(facts).reach);
}

PermissionGrant SystemPermissionChecker::accessibilityIn(const InputSessionFacts &facts)
{
    return grantFor(pasteReach(facts));
}

InputSessionFacts SystemPermissionChecker::liveFacts()
{
    // A copy of the facts: the probed X display facts stay fixed, and only the two fields below
    // are refreshed.
    InputSessionFacts facts = m_facts.session;
    facts.uinputWritable = UinputPasteKeyPoster::isWritable(m_facts.uinputPath);
    // Reduced to 0 or 1; only whether some keyboard is readable matters here.
    facts.evdevKeyboards = hasReadableKeyboard() ? 1 : 0;
    return facts;
}

bool SystemPermissionChecker::hasReadableKeyboard()
{
    const QDir dir(m_facts.inputDirectory);
    QStringList readable;
    // QDir::System is needed because device nodes are not regular files. Sorting by name keeps the
    // list comparable between calls.
    for (const QString &entry : dir.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(entry);
        if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
            readable << path;
    }
    // Opening devices only when the readable set changes; for example, when a group change makes
    // event3 readable, the keyboards are counted again.
    if (readable != m_readableNodes) {
        m_readableNodes = readable;
        m_readableKeyboard = !readable.isEmpty() && EvdevKeySource::readableKeyboardCount(m_facts.inputDirectory) > 0;
    }
    return m_readableKeyboard;
}

} // namespace murvane
