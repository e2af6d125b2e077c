#include "Learning/EditLearningMonitor.h"

#include "Platform/FocusedTextReader.h"

namespace murvane {

EditLearningMonitor::EditLearningMonitor(std::shared_ptr<FocusedTextReader> reader,
                                         std::chrono::milliseconds recheckDelay, QObject *parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_recheckDelay(recheckDelay)
{
}

EditLearningMonitor::~EditLearningMonitor() = default;

void EditLearningMonitor::recordPaste(const QString &, const std::optional<RunningApplication> &) {}

void EditLearningMonitor::checkPendingSnapshot(const QString &) {}

} // namespace murvane
