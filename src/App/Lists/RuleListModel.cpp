/*
 * Shows one rule file's rules through a CorrectionsEditor. Every edit goes to the editor first,
 * and then the rows are re-read from the editor's entries, so the rows never drift from the
 * editor. m_rows.assign turns each new copy into row changes. take and restore together undo a
 * removal.
 */
#include "App/Lists/RuleListModel.h"

#include "Corrections/CorrectionsEditor.h"

namespace murvane {

RuleListModel::RuleListModel(CorrectionsEditor &editor, QObject *parent)
    : ListModel(parent)
    , m_editor(editor)
{
    m_rows.assign(m_editor.entries());
}

void RuleListModel::add(const QString &find, const QString &replace)
{
    m_editor.add(find, replace);
    m_rows.assign(m_editor.entries());
}

void RuleListModel::remove(const QString &find)
{
    m_editor.remove(find);
    m_rows.assign(m_editor.entries());
}

QString RuleListModel::fileError() const
{
    return m_editor.fileError();
}

void RuleListModel::reload()
{
    // The rows are re-read only when the editor's reload returns true. reloaded fires either way,
    // because fileError may have changed.
    if (m_editor.reload())
        m_rows.assign(m_editor.entries());
    emit reloaded();
}

std::optional<CorrectionRow> RuleListModel::take(const QString &find)
{
    // The editor returns the removed replacement, or nothing when no rule had the phrase.
    const std::optional<QString> replace = m_editor.remove(find);
    // The rows are re-read even when nothing was removed, as the other edits do.
    m_rows.assign(m_editor.entries());
    if (!replace)
        return std::nullopt;
    return CorrectionRow{find, *replace};
}

void RuleListModel::restore(const CorrectionRow &row)
{
    m_editor.restore(row);
    m_rows.assign(m_editor.entries());
}

int RuleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant RuleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CorrectionRow &row = m_rows.at(index.row());
    switch (role) {
    // The phrase is also the display text.
    case Qt::DisplayRole:
    case FindRole:
        return row.find;
    case ReplaceRole:
        return row.replace;
    default:
        return {};
    }
}

QHash<int, QByteArray> RuleListModel::roleNames() const
{
    return {{FindRole, "find"}, {ReplaceRole, "replace"}};
}

} // namespace murvane
