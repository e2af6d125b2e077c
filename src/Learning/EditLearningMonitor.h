#pragma once
// Watches what the user does with a dictation after it was pasted: 45 s later, or when the next
// take starts, it re-reads the focused field of the application it went into and reports the
// words the user replaced. Main thread only.

#include "Learning/ObservedCorrection.h"
#include "Platform/RunningApplication.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class FocusedTextReader;

class EditLearningMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditLearningMonitor)

public:
    struct PasteSnapshot {
        QString pastedText;
        qint64 pid = 0;
        std::optional<QString> appName;
    };

    using CorrectionsHandler = std::function<void(const QList<ObservedCorrection> &, const std::optional<QString> &appName)>;

    static constexpr std::chrono::milliseconds defaultRecheckDelay{45'000};

    explicit EditLearningMonitor(std::shared_ptr<FocusedTextReader> reader,
                                 std::chrono::milliseconds recheckDelay = defaultRecheckDelay,
                                 QObject *parent = nullptr);
    ~EditLearningMonitor() override;

    // Assigned by the dictation session after construction; until then reports go nowhere and
    // learning counts as on.
    CorrectionsHandler onCorrections;
    std::function<bool()> isEnabled;

    void recordPaste(const QString &text, const std::optional<RunningApplication> &app);
    // `reason` labels the log line: "timer" or "next-dictation".
    void checkPendingSnapshot(const QString &reason);

    const std::optional<PasteSnapshot> &snapshot() const { return m_snapshot; }

private:
    bool enabled() const;
    void report(const PasteSnapshot &snapshot, const QString &reason, const std::optional<QString> &fieldText);

    std::shared_ptr<FocusedTextReader> m_reader;
    std::chrono::milliseconds m_recheckDelay;
    std::optional<PasteSnapshot> m_snapshot;
    QTimer m_timer; // the recheck of m_snapshot; gone with the monitor, so it never fires on a dead one
};

} // namespace murvane
