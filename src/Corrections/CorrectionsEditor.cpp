#include "Corrections/CorrectionsEditor.h"

#include "Support/AppPaths.h"
#include "Support/UnicodeText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace murvane {

CorrectionsEditor::CorrectionsEditor(QString filePath)
    : m_filePath(std::move(filePath))
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (auto rules = RuleFile::decode(file.readAll()))
        m_rules = std::move(rules).value();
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

// A failed write is not reported: the change stays in memory and the next change tries again.
void CorrectionsEditor::persist() const
{
    const QByteArray data = RuleFile::encode(m_rules);
    AppPaths::makeDirectory(QFileInfo(m_filePath).absolutePath(), 0700);
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

} // namespace murvane
