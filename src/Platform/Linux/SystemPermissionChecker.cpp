#include "Platform/Linux/SystemPermissionChecker.h"

#include "Platform/Evdev/EvdevKeySource.h"
#include "Platform/Linux/PasteBackends.h"
#include "Platform/Uinput/UinputPasteKeyPoster.h"
#include "Platform/X11/X11KeySource.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace murvane {

namespace {

PermissionStatus grantedIf(bool condition)
{
    return condition ? PermissionStatus::granted : PermissionStatus::denied;
}

} // namespace

SystemPermissionChecker::SystemPermissionChecker(PermissionSessionFacts facts)
    : m_facts(std::move(facts))
{
}

PermissionSessionFacts SystemPermissionChecker::probeSession()
{
    PermissionSessionFacts facts;
    if (PasteBackends::isX11Session()) {
        facts.x11Keys = X11KeySource::probe({});
        facts.xTest = PasteBackends::x11SessionHasXTest();
    }
    return facts;
}

PermissionStatus SystemPermissionChecker::accessibilityStatus()
{
    return grantedIf(m_facts.xTest || UinputPasteKeyPoster::isWritable(m_facts.uinputPath));
}

PermissionStatus SystemPermissionChecker::inputMonitoringStatus()
{
    return grantedIf(m_facts.x11Keys || hasReadableKeyboard());
}

bool SystemPermissionChecker::hasReadableKeyboard()
{
    const QDir dir(m_facts.inputDirectory);
    QStringList readable;
    for (const QString &entry : dir.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(entry);
        if (::access(QFile::encodeName(path).constData(), R_OK) == 0)
            readable << path;
    }
    if (readable != m_readableNodes) {
        m_readableNodes = readable;
        m_readableKeyboard = !readable.isEmpty() && EvdevKeySource::readableKeyboardCount(m_facts.inputDirectory) > 0;
    }
    return m_readableKeyboard;
}

} // namespace murvane
