#include "Learning/LearnedVocabularyStore.h"

#include "Learning/CommonWords.h"
#include "Learning/WordCharacters.h"
#include "Support/UnicodeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace murvane {

namespace {

std::optional<QStringList> decoded(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QStringList terms;
    terms.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isString())
            return std::nullopt;
        terms.append(value.toString());
    }
    return terms;
}

} // namespace

LearnedVocabularyStore::LearnedVocabularyStore(QString filePath, int maxTerms)
    : m_file(std::move(filePath), maxFileBytes)
    , m_maxTerms(std::max(maxTerms, 0))
{
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes)
        return;
    std::optional<QStringList> terms = decoded(*bytes);
    if (terms)
        m_terms = std::move(*terms);
    else
        m_file.keepAside(*bytes, QStringLiteral("does not hold a list of words"));
}

void LearnedVocabularyStore::merge(const QStringList &terms)
{
    QSet<QString> known;
    known.reserve(m_terms.size() + terms.size());
    for (const QString &term : std::as_const(m_terms))
        known.insert(UnicodeText::lowercased(term));
    QStringList fresh;
    for (const QString &term : terms) {
        QString key = UnicodeText::lowercased(term);
        if (key.isEmpty() || known.contains(key))
            continue;
        known.insert(std::move(key));
        fresh.prepend(term);
    }
    if (fresh.isEmpty())
        return;
    m_terms = fresh + m_terms;
    if (m_terms.size() > m_maxTerms)
        m_terms.resize(m_maxTerms);
    persist();
}

void LearnedVocabularyStore::remove(const QString &term)
{
    const QString key = UnicodeText::lowercased(term);
    m_terms.removeIf([&key](const QString &stored) { return UnicodeText::lowercased(stored) == key; });
    persist();
}

void LearnedVocabularyStore::replaceTerms(const QStringList &terms)
{
    m_terms = terms;
    persist();
}

bool LearnedVocabularyStore::dropLetterlessAndCommonTerms()
{
    QStringList kept;
    kept.reserve(m_terms.size());
    for (const QString &term : std::as_const(m_terms)) {
        if (WordCharacters::hasAlphabetic(term) && !CommonWords::set().contains(UnicodeText::lowercased(term)))
            kept.append(term);
    }
    if (kept.size() == m_terms.size())
        return false;
    replaceTerms(kept);
    return true;
}

void LearnedVocabularyStore::persist()
{
    (void)m_file.write(QJsonDocument(QJsonArray::fromStringList(m_terms)).toJson(QJsonDocument::Compact));
}

} // namespace murvane
