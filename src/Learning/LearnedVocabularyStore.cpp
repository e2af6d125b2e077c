/*
 * Keeps the term list in memory and mirrors it to its StoreFile. The constructor hands the file a
 * way to write and to encode the list for its write at the quit, then reads and decodes the file.
 * Each change holds the file's change guard while it edits m_terms and writes the whole list as
 * one compact JSON array. Terms are compared through their lower-cased forms, so case variants
 * count as one term.
 */
#include "Learning/LearnedVocabularyStore.h"

#include "Learning/CommonWords.h"
#include "Learning/WordCharacters.h"
#include "Support/JsonMembers.h"
#include "Support/UnicodeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace murvane {

namespace {

// The words the file holds, in order; nothing when it holds no list at all.
std::optional<QStringList> decoded(const QByteArray &bytes, qsizetype &undecodable, bool &cut)
{
    const auto values = JsonMembers::arrayValues(bytes, &cut);
    if (!values)
        return std::nullopt;
    QStringList terms;
    terms.reserve(values->size());
    for (const QJsonValue &value : *values) {
        if (value.isString())
            terms.append(value.toString());
    }
    // Entries that are not strings, e.g. ["a", 3, "b"] gives 1.
    undecodable = values->size() - terms.size();
    return terms;
}

} // namespace

LearnedVocabularyStore::LearnedVocabularyStore(QString filePath, int maxTerms)
    : m_file(std::move(filePath), maxFileBytes)
    , m_maxTerms(std::max(maxTerms, 0))
{
    m_file.writeAgainAtQuit([this] { persist(); }, [this] { return std::optional(encoded()); });
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes)
        return;
    qsizetype undecodable = 0;
    bool cut = false;
    std::optional<QStringList> terms = decoded(*bytes, undecodable, cut);
    // No list at all: the bytes are kept aside and the store stays empty.
    if (!terms) {
        m_file.keepAside(*bytes, QStringLiteral("does not hold a list of words"));
        return;
    }
    // When the read was cut, that is the reason given, even if entries were also left out.
    if (cut)
        m_file.keepAside(*bytes, JsonMembers::describeCut());
    else if (undecodable > 0)
        m_file.keepAside(*bytes, undecodable == 1 ? QStringLiteral("has 1 entry that is not a word; it was left out")
                         : QStringLiteral("has %1 entries that are not words; they were left out").arg(undecodable));
    // Taken as decoded: repeats and a length over m_maxTerms stay until a change.
    m_terms = std::move(*terms);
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
        // Prepending puts the last given first: merging ["A", "B"] into ["C"] gives ["B", "A",
        // "C"].
        fresh.prepend(term);
    }
    if (fresh.isEmpty())
        return;
    // The guard lives to the end of the method, so the edit and the write happen under it.
    const auto changing = m_file.change();
    m_terms = fresh + m_terms;
    // The cap is applied only here, cutting from the end, where the oldest terms are.
    if (m_terms.size() > m_maxTerms)
        m_terms.resize(m_maxTerms);
    persist();
}

void LearnedVocabularyStore::remove(const QString &term)
{
    const QString key = UnicodeText::lowercased(term);
    const auto changing = m_file.change();
    m_terms.removeIf([&key](const QString &stored) { return UnicodeText::lowercased(stored) == key; });
    persist();
}

void LearnedVocabularyStore::replaceTerms(const QStringList &terms)
{
    const auto changing = m_file.change();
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
    // Equal sizes mean nothing was dropped, so nothing is written.
    if (kept.size() == m_terms.size())
        return false;
    replaceTerms(kept);
    return true;
}

QByteArray LearnedVocabularyStore::encoded() const
{
    return QJsonDocument(QJsonArray::fromStringList(m_terms)).toJson(QJsonDocument::Compact);
}

// The write's result is dropped; a failure is seen through fileError().
void LearnedVocabularyStore::persist()
{
    (void)m_file.write(encoded());
}

} // namespace murvane
