/*
 * Connects the mouse and application-activation sources to the shared continuity record, so either
 * event clears it, and keeps records only while both sources are running.
 */
#include "Injection/PasteContinuityObservers.h"

#include "Support/Log.h"

#include <QPointer>

namespace murvane {

PasteContinuityObservers::PasteContinuityObservers(std::shared_ptr<PasteContinuity> continuity,
                                                   std::shared_ptr<MouseButtonMonitoring> mouse,
                                                   std::shared_ptr<FrontmostApplicationSource> applications,
                                                   QObject *parent)
    : QObject(parent)
    , m_continuity(std::move(continuity))
    , m_mouse(std::move(mouse))
    , m_applications(std::move(applications))
{
}

bool PasteContinuityObservers::install()
{
    // The callbacks hold a weak pointer and a QPointer, so an event that arrives after the record
    // or this object is gone clears or emits nothing.
    const std::weak_ptr<PasteContinuity> weak = m_continuity;
    // A source that failed to start is tried again on the next install(), while one that started
    // is not started twice.
    if (!m_mouseInstalled && m_mouse) {
        QPointer<PasteContinuityObservers> self(this);
        m_mouseInstalled = m_mouse->start([weak, self] {
            if (const auto continuity = weak.lock())
                continuity->clear();
            if (self)
                emit self->mouseButtonPressed();
        });
    }
    if (!m_applicationsInstalled && m_applications) {
        m_applicationsInstalled = m_applications->startActivationNotices([weak](const RunningApplication &) {
            if (const auto continuity = weak.lock())
                continuity->clear();
        });
    }
    const bool complete = m_mouseInstalled && m_applicationsInstalled;
    // Logged only while records were still kept, so install() calls that keep failing log the
    // notice once.
    if (!complete && m_continuity->keepsRecords()) {
        const QString missing = m_mouseInstalled ? QStringLiteral("application switches")
                                : m_applicationsInstalled ? QStringLiteral("mouse clicks")
                                                          : QStringLiteral("mouse clicks or application switches");
        Log::paste().notice(QStringLiteral("paste continuity off: this desktop does not report %1; "
                                           "consecutive dictations get no separating space")
                                .arg(missing));
    }
    m_continuity->setKeepsRecords(complete);
    return complete;
}

} // namespace murvane
