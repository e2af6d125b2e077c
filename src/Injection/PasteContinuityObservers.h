#pragma once
// Clears the paste-continuity record when the user clicks a mouse button anywhere or another
// application becomes active, and tells who listens of each click. Where the desktop reports
// neither (Wayland), the record is not kept at all, so no separating blank is ever guessed.

#include "Injection/PasteContinuity.h"
#include "Platform/FrontmostApplicationSource.h"
#include "Platform/MouseButtonMonitoring.h"

#include <QObject>

#include <memory>

namespace murvane {

class PasteContinuityObservers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasteContinuityObservers)

public:
    PasteContinuityObservers(std::shared_ptr<PasteContinuity> continuity,
                             std::shared_ptr<MouseButtonMonitoring> mouse,
                             std::shared_ptr<FrontmostApplicationSource> applications, QObject *parent = nullptr);

    // Main thread; installs each observer once. True when both are in place.
    bool install();

signals:
    // A left, right or middle button went down anywhere (after the record was cleared).
    void mouseButtonPressed();

private:
    const std::shared_ptr<PasteContinuity> m_continuity;
    const std::shared_ptr<MouseButtonMonitoring> m_mouse;
    const std::shared_ptr<FrontmostApplicationSource> m_applications;
    bool m_mouseInstalled = false;
    bool m_applicationsInstalled = false;
};

} // namespace murvane
