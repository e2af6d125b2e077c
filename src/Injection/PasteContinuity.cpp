/*
 * Decides the leading blank for a new paste from the last recorded paste, under one mutex that
 * every member takes; a record is stamped by the injected clock and dropped on clear or when
 * record keeping is turned off.
 */
#include "Injection/PasteContinuity.h"

#include "Support/UnicodeText.h"

namespace murvane {

namespace {

// Reads a whole surrogate pair as one code point, so a letter outside the Basic Multilingual Plane
// still counts; callers check that the text is not empty first.
char32_t firstCodePoint(const QString &text)
{
    const QChar first = text.front();
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(1));
    return first.unicode();
}

char32_t lastCodePoint(const QString &text)
{
    const QChar last = text.back();
    const qsizetype size = text.size();
    if (last.isLowSurrogate() && size > 1 && text.at(size - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(size - 2), last);
    return last.unicode();
}

} // namespace

PasteContinuity::PasteContinuity(std::function<Clock::time_point()> now) : m_now(std::move(now)) {}

QString PasteContinuity::prepared(const QString &text, Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    // A record 599 s old still leads to a blank; at 600 s the text comes back unchanged.
    if (!m_lastPaste || now - m_lastPaste->at >= window)
        return text;
    const QString &previous = m_lastPaste->text;
    if (previous.isEmpty() || UnicodeText::isWhiteSpace(lastCodePoint(previous)))
        return text;
    if (text.isEmpty())
        return text;
    const char32_t first = firstCodePoint(text);
    if (!UnicodeText::isLetter(first) && !UnicodeText::isNumber(first))
        return text;
    // After "hello", "world" becomes " world"; ",x" stays as it is, since a comma is neither a
    // letter nor a number.
    return QLatin1Char(' ') + text;
}

void PasteContinuity::recordPaste(const QString &text)
{
    if (text.isEmpty())
        return;
    const Clock::time_point at = m_now();
    std::lock_guard guard(m_lock);
    if (m_keepsRecords)
        m_lastPaste = Record{text, at};
}

void PasteContinuity::clear()
{
    std::lock_guard guard(m_lock);
    m_lastPaste.reset();
}

std::optional<PasteContinuity::Record> PasteContinuity::lastPaste() const
{
    std::lock_guard guard(m_lock);
    return m_lastPaste;
}

void PasteContinuity::setKeepsRecords(bool keeps)
{
    std::lock_guard guard(m_lock);
    m_keepsRecords = keeps;
    if (!keeps)
        m_lastPaste.reset();
}

bool PasteContinuity::keepsRecords() const
{
    std::lock_guard guard(m_lock);
    return m_keepsRecords;
}

} // namespace murvane
