/*
 * A word list over a LearnedVocabularyStore. The rows are a copy of the store's terms, copied
 * again through refresh after each change. takeTerm records every match that ignores case, with
 * its row, before the store removes them. restore then puts those words back at those rows, even
 * after other edits.
 */
#include "App/Lists/WordListModel.h"

#include "Learning/LearnedVocabularyStore.h"
#include "Support/UnicodeText.h"

#include <QSet>

#include <algorithm>

namespace murvane {

WordListModel::WordListModel(LearnedVocabularyStore &store, QObject *parent)
    : ListModel(parent)
    , m_store(store)
{
    m_rows.assign(m_store.terms());
}

void WordListModel::refresh()
{
    m_rows.assign(m_store.terms());
}

QString WordListModel::fileError() const
{
    return m_store.fileError();
}

WordListModel::TakenTerms WordListModel::takeTerm(const QString &term)
{
    const QString key = UnicodeText::lowercased(term);
    TakenTerms taken;
    const QStringList &stored = m_store.terms();
    for (int i = 0; i < stored.size(); ++i) {
        // Example: taking "Qt" from ["qt", "Rust", "QT"] records (0, "qt") and (2, "QT").
        if (UnicodeText::lowercased(stored.at(i)) == key)
            taken.append({i, stored.at(i)});
    }
    // The store does the removal itself; taken is only the record kept for undo.
    m_store.remove(term);
    refresh();
    return taken;
}

void WordListModel::restore(const TakenTerms &taken)
{
    QStringList terms = m_store.terms();
    QSet<QString> listed;
    for (const QString &term : std::as_const(terms))
        listed.insert(UnicodeText::lowercased(term));
    // listed holds only the words present before restoring, so taken words that differ just in
    // case all go back. Rows past the end are clamped. Example: (0, "qt") and (2, "QT") into
    // ["Rust"] give ["qt", "Rust", "QT"].
    for (const auto &[row, term] : taken) {
        if (!listed.contains(UnicodeText::lowercased(term)))
            terms.insert(std::clamp<qsizetype>(row, 0, terms.size()), term);
    }
    // The whole list is written back in one replacement.
    m_store.replaceTerms(terms);
    refresh();
}

int WordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant WordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == TermRole)
        return m_rows.at(index.row());
    return {};
}

QHash<int, QByteArray> WordListModel::roleNames() const
{
    return {{TermRole, "term"}};
}

} // namespace murvane
