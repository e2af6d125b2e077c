#pragma once
// What the dictation coordinator keeps of the current take while it runs, and the helpers its
// implementation files share.

#include "App/ChunkRelay.h"
#include "App/DictationCoordinator.h"
#include "App/ErrorBox.h"
#include "Corrections/CorrectionsStore.h"
#include "Support/SerialQueue.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <optional>

namespace murvane {

struct DictationCoordinator::Take {
    qint64 generation = 0;
    TakeSettings settings;
    std::shared_ptr<ChunkRelay> relay = std::make_shared<ChunkRelay>();
    std::optional<QString> microphoneError; // the recorder could not start
    // When the key that started it went down, however late it was heard.
    std::chrono::steady_clock::time_point keyDownAt;
    std::shared_ptr<TranscriptionCoordinator> transcription;
    std::shared_ptr<InstantPipelineSession> instant; // while the take records
    // This take's own: a late error of an earlier take never reaches it.
    std::shared_ptr<ErrorBox> batchErrors = std::make_shared<ErrorBox>();
    // The signed-in session the take's cloud uploads used, for a refusal of its token.
    quint64 sessionGeneration = 0;
    // A cloud take's token: its instant segments and its upload share one keyring read.
    std::shared_ptr<TakeCloudToken> cloudToken;
};

template <typename T>
void DictationCoordinator::retire(T leftover)
{
    // Held through a shared pointer, as a queued task must be copyable; the task's copy is the last.
    auto held = std::make_shared<T>(std::move(leftover));
    m_retiring->async([held = std::move(held)]() mutable { held.reset(); });
}

namespace DictationTake {

inline std::shared_ptr<CorrectionsApplying> frozenRules(const CorrectionsStore *store)
{
    return store ? store->frozen() : CorrectionsStore().frozen();
}

// The user's rules over a transcript, before any clean-up: spoken forms, shortcuts, replacements.
QString applyRules(const CorrectionsApplying &snippets, const CorrectionsApplying &corrections, const QString &text);

// A result that arrives on a worker thread comes back to the coordinator through the application
// object, which outlives it; the coordinator itself may be gone by then.
template <typename F>
void backOnMainThread(const QPointer<DictationCoordinator> &self, F &&work)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::forward<F>(work)]() mutable {
            if (self)
                work(*self);
        },
        Qt::QueuedConnection);
}

} // namespace DictationTake

} // namespace murvane
