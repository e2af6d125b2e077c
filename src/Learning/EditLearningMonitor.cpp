#include "Learning/EditLearningMonitor.h"

#include "Learning/PasteEditDiffer.h"
#include "Platform/FocusedTextReader.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace murvane {

namespace {

// Shorter pastes hold too few words to tell an edit from a rewrite.
constexpr qsizetype minimumPastedCharacters = 12;

} // namespace

EditLearningMonitor::EditLearningMonitor(std::shared_ptr<FocusedTextReader> reader,
                                         std::chrono::milliseconds recheckDelay, QObject *parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_recheckDelay(recheckDelay)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { checkPendingSnapshot(QStringLiteral("timer")); });
}

EditLearningMonitor::~EditLearningMonitor() = default;

bool EditLearningMonitor::enabled() const
{
    return !isEnabled || isEnabled();
}

void EditLearningMonitor::recordPaste(const QString &text, const std::optional<RunningApplication> &app)
{
    // Without a process id there is no application to read back from.
    if (!enabled() || !app || app->pid <= 0 || UnicodeText::graphemeCount(text) < minimumPastedCharacters)
        return;
    m_snapshot = PasteSnapshot {text, app->pid, app->name.isEmpty() ? std::nullopt : std::optional(app->name)};
    m_timer.start(m_recheckDelay);
}

void EditLearningMonitor::checkPendingSnapshot(const QString &reason)
{
    if (!m_snapshot)
        return;
    // Taken at once: a paste or another check while the field is being read starts afresh.
    PasteSnapshot snapshot = std::move(*m_snapshot);
    m_snapshot.reset();
    m_timer.stop();
    if (!enabled())
        return;
    if (!m_reader) {
        report(snapshot, reason, std::nullopt);
        return;
    }
    const qint64 pid = snapshot.pid;
    m_reader->focusedText(pid, this, [this, snapshot = std::move(snapshot), reason](std::optional<QString> text) {
        report(snapshot, reason, text);
    });
}

void EditLearningMonitor::report(const PasteSnapshot &snapshot, const QString &reason,
                                 const std::optional<QString> &fieldText)
{
    if (!fieldText || fieldText->isEmpty()) {
        Log::coordinator().notice(QStringLiteral("[editlearn] field unreadable (%1) → skip").arg(reason));
        return;
    }
    // Bounded, but still a table of words: compared off the main thread, the answer comes back.
    QPointer<EditLearningMonitor> self(this);
    QThreadPool::globalInstance()->start([self, snapshot, reason, field = *fieldText] {
        QList<ObservedCorrection> corrections = PasteEditDiffer::corrections(snapshot.pastedText, field);
        if (corrections.isEmpty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, snapshot, reason, corrections = std::move(corrections)] {
                if (!self)
                    return;
                Log::coordinator().notice(
                    QStringLiteral("[editlearn] %1 correction(s) observed (%2)").arg(corrections.size()).arg(reason));
                if (self->onCorrections)
                    self->onCorrections(corrections, snapshot.appName);
            },
            Qt::QueuedConnection);
    });
}

} // namespace murvane
