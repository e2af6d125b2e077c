#include "Corrections/CorrectionsEditor.h"

#include "Support/UnicodeText.h"

namespace murvane {

CorrectionsEditor::CorrectionsEditor(QString filePath)
    : m_file(std::move(filePath), RuleFile::maxFileBytes)
{
    load();
}

void CorrectionsEditor::load()
{
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes)
        return;
    auto rules = RuleFile::decode(*bytes);
    if (rules)
        m_rules = std::move(rules).value();
    else
        m_file.keepAside(*bytes, RuleFile::describe(rules.error()));
}

bool CorrectionsEditor::reload()
{
    const RuleMap before = m_rules;
    load();
    return m_rules != before;
}

QList<CorrectionRow> CorrectionsEditor::entries() const
{
    return CorrectionRow::listed(m_rules);
}

void CorrectionsEditor::add(const QString &find, const QString &replace)
{
    const QString phrase = UnicodeText::trimmed(find);
    if (phrase.isEmpty())
        return;
    reload();
    m_rules.insert(phrase, UnicodeText::trimmed(replace));
    persist();
}

std::optional<QString> CorrectionsEditor::remove(const QString &find)
{
    reload();
    std::optional<QString> removed;
    if (const auto it = m_rules.constFind(find); it != m_rules.constEnd())
        removed = *it;
    m_rules.remove(find);
    persist();
    return removed;
}

void CorrectionsEditor::restore(const CorrectionRow &row)
{
    reload();
    m_rules.insert(row.find, row.replace);
    persist();
}

void CorrectionsEditor::persist()
{
    (void)m_file.write(RuleFile::encode(m_rules)); // logged and kept in fileError()
}

} // namespace murvane
