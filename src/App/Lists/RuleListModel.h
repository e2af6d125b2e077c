#pragma once
// The rules of one rule file as the screens list them, sorted by phrase ignoring case: the
// replacements (ReplacementsModel) or the shortcuts (ShortcutsModel). Each change rewrites the
// file, and the running rule watch brings it to the next take.

#include "App/Lists/ListModel.h"
#include "Corrections/CorrectionRow.h"

#include <qqmlregistration.h>

#include <optional>

namespace murvane {

class CorrectionsEditor;

class RuleListModel : public ListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    enum Roles { FindRole = Qt::UserRole + 1, ReplaceRole };
    Q_ENUM(Roles)

    explicit RuleListModel(CorrectionsEditor &editor, QObject *parent = nullptr);

    const QList<CorrectionRow> &rows() const { return m_rows.items(); }
    // The last failed load or write of the rule file, naming it; empty once a write succeeds.
    QString fileError() const;

    // The rows follow the file as it stands now (it was changed from outside).
    void reload();
    // Removes the rule with exactly this phrase; the rule as it stood, if there was one.
    std::optional<CorrectionRow> take(const QString &find);
    // Puts a removed rule back exactly as it was.
    void restore(const CorrectionRow &row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The file was looked at again; fileError() may have changed.
    void reloaded();

protected:
    // Both sides trimmed; a blank phrase changes nothing.
    void add(const QString &find, const QString &replace);
    // The exact phrase; the file is rewritten even when no rule had it.
    void remove(const QString &find);

private:
    CorrectionsEditor &m_editor;
    ListRows<CorrectionRow> m_rows{*this};
};

} // namespace murvane
