#include "Corrections/CorrectionsEditor.h"

#include "Support/AppPaths.h"
#include "Support/UnicodeText.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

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
    QList<CorrectionRow> rows;
    rows.reserve(m_rules.size());
    for (auto it = m_rules.constBegin(); it != m_rules.constEnd(); ++it)
        rows.append({it.key(), it.value()});

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const CorrectionRow &a, const CorrectionRow &b) {
        return collator.compare(a.find, b.find) < 0;
    });
    return rows;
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
