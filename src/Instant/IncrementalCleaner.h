#pragma once
// Collects the finalized text of an instant take as its segments come in, in order, and cleans
// it when the take finishes. No lock: the session submits on its queue and finishes once, after
// its uploads are done, so the two never overlap.

#include "Cleanup/CleanerStyle.h"
#include "Settings/LanguageMode.h"
#include "Cleanup/TextCleaning.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace murvane {

class IncrementalCleaner final {
public:
    // `incrementalDispatch` is kept for the cleaner's owner; submit() only buffers either way.
    IncrementalCleaner(std::shared_ptr<TextCleaning> cleaner, LanguageMode mode, CleanerStyle style,
                       bool incrementalDispatch);

    // Adds one piece (trimmed; blank pieces are ignored). Nothing is sent.
    void submit(const QString &text);
    // Blocking. The cleaned text of everything submitted, cleaned in one call; later calls return
    // the first result without cleaning again.
    QString finish();

    bool incrementalDispatch() const { return m_incrementalDispatch; }

private:
    void dispatch(const QString &text);

    const std::shared_ptr<TextCleaning> m_cleaner;
    const LanguageMode m_mode;
    const CleanerStyle m_style;
    const bool m_incrementalDispatch;
    QString m_tailBuffer;
    QStringList m_cleanedPieces; // of every dispatched batch, in dispatch order
    std::optional<QString> m_finished;
};

} // namespace murvane
