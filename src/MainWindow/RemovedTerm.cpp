/*
 * Builds undo records for a removed word, replacement or shortcut, and the sentence the undo line
 * shows for one.
 */
#include "MainWindow/RemovedTerm.h"

namespace murvane {

RemovedTerm RemovedTerm::word(const QString &term, bool learned, WordListModel::TakenTerms taken)
{
    return {Kind::word, term, {}, learned, std::move(taken)};
}

RemovedTerm RemovedTerm::replacement(const CorrectionRow &row)
{
    // A replacement keeps both of its sides so it can be put back whole; learned stays false
    // because only words come from the learned vocabulary.
    return {Kind::replacement, row.find, row.replace, false, {}};
}

RemovedTerm RemovedTerm::shortcut(const CorrectionRow &row)
{
    return {Kind::shortcut, row.find, row.replace, false, {}};
}

QString RemovedTerm::message() const
{
    return QStringLiteral("Removed “%1”.").arg(text);
}

} // namespace murvane
