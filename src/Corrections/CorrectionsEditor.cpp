#include "Corrections/CorrectionsEditor.h"

#include "Support/UnicodeText.h"

namespace murvane {

CorrectionsEditor::CorrectionsEditor(QString filePath)
    : m_file(std::move(filePath), RuleFile::maxFileBytes)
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

QList<CorrectionRow> CorrectionsEditor::entries() const
{
    return CorrectionRow::listed(m_rules);
}

void CorrectionsEditor::add(const QString &find, const QString &replace)
{
    const QString phrase = UnicodeText::trimmed(find);
    if (phrase.isEmpty())
        return;
    m_rules.insert(phrase, UnicodeText::trimmed(replace));
    persist();
}

void CorrectionsEditor::remove(const QString &find)
{
    m_rules.remove(find);
    persist();
}

void CorrectionsEditor::persist()
{
    (void)m_file.write(RuleFile::encode(m_rules)); // logged and kept in fileError()
}

} // namespace murvane
