#pragma once
// A clean-up that records each call and answers with the text bracketed and padded ("  [text]\n",
// so a caller that forgets to trim shows it), or with a fixed answer. Safe from any thread.

#include "Cleanup/TextCleaning.h"

#include <QList>
#include <QStringList>

#include <mutex>
#include <optional>

namespace murvane::test {

class RecordingCleaner final : public TextCleaning {
public:
    QString clean(const QString &rawText, LanguageMode mode, CleanerStyle style) override;

    // Every later call answers `answer`; nothing goes back to the bracketed text.
    void setAnswer(std::optional<QString> answer);

    QStringList calls() const;
    QList<LanguageMode> modes() const;
    QList<CleanerStyle> styles() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QList<LanguageMode> m_modes;
    QList<CleanerStyle> m_styles;
    std::optional<QString> m_answer;
};

} // namespace murvane::test
