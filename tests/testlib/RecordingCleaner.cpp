/*
 * Each call appends its text, mode and style under one mutex, so the three lists stay
 * index-aligned. The getters hand back copies taken under that same lock.
 */
#include "testlib/RecordingCleaner.h"

namespace murvane::test {

QString RecordingCleaner::clean(const QString &rawText, LanguageMode mode, CleanerStyle style)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(rawText);
    m_modes.append(mode);
    m_styles.append(style);
    // With no fixed answer, "hi" comes back as "  [hi]\n".
    return m_answer ? *m_answer : QStringLiteral("  [") + rawText + QStringLiteral("]\n");
}

void RecordingCleaner::setAnswer(std::optional<QString> answer)
{
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
}

QStringList RecordingCleaner::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QList<LanguageMode> RecordingCleaner::modes() const
{
    std::lock_guard lock(m_mutex);
    return m_modes;
}

QList<CleanerStyle> RecordingCleaner::styles() const
{
    std::lock_guard lock(m_mutex);
    return m_styles;
}

} // namespace murvane::test
