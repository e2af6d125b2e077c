/*
 * Keeps one rule file's phrase map in memory and keeps it in step with the file through StoreFile.
 * m_rules is what the screens see and m_onDisk is the file's rules as last read or written; the
 * difference between them is the changes not yet in the file. Each change takes the file's change
 * guard and reloads, so outside edits are merged under the pending changes. It then edits m_rules
 * and writes the whole map back. At quit the same load and write run once more.
 */
#include "Corrections/CorrectionsEditor.h"

#include "Support/JsonMembers.h"
#include "Support/UnicodeText.h"

namespace murvane {

CorrectionsEditor::CorrectionsEditor(QString filePath)
    : m_file(std::move(filePath), RuleFile::maxFileBytes)
{
    load();
    // As any change: what an outside edit put in the file since is kept.
    m_file.writeAgainAtQuit(
        [this] {
            load();
            persist();
        },
        [this] { return withTheFileNow(); });
}

void CorrectionsEditor::load()
{
    // Missing or unreadable: the rules in memory stay as they are.
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes)
        return;
    auto decoded = RuleFile::decode(*bytes);
    if (!decoded) {
        // Not JSON or not an object: the bytes are set aside and nothing in memory changes.
        m_file.keepAside(*bytes, RuleFile::describe(decoded.error()));
        return;
    }
    // Damaged under rules in force (a half-written outside edit): they stay, whole. With none, the
    // file's whole rules before the damage are all there is.
    if (decoded.value().cutShort && !m_rules.isEmpty()) {
        m_file.keepAside(*bytes, RuleFile::describeCutShort());
        return;
    }
    // With no rules in force, a damaged or partly invalid file still takes effect: its copy is
    // kept aside and its good rules are merged below.
    if (decoded.value().cutShort)
        m_file.keepAside(*bytes, JsonMembers::describeCut());
    else if (decoded.value().leftOut > 0)
        m_file.keepAside(*bytes, RuleFile::describeLeftOut(decoded.value().leftOut));
    // The merge runs before m_onDisk is replaced, because withChanges needs the old baseline.
    // Example: onDisk {a:1}, rules {a:2, b:3} and file {a:1, c:4} give {a:2, b:3, c:4}.
    RuleMap rules = withChanges(decoded.value().rules, m_rules, m_onDisk);
    m_onDisk = std::move(decoded).value().rules;
    m_rules = std::move(rules);
}

RuleMap CorrectionsEditor::withChanges(RuleMap file, const RuleMap &rules, const RuleMap &onDisk)
{
    // Changes whose write failed (a full disk) are not in the file yet: they go on top of it.
    for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it) {
        if (!rules.contains(it.key()))
            file.remove(it.key());
    }
    for (auto it = rules.cbegin(); it != rules.cend(); ++it) {
        // Rules added or changed here win over the file. Unchanged ones take the file's version,
        // so outside edits to them are kept.
        if (!onDisk.contains(it.key()) || onDisk.value(it.key()) != it.value())
            file.insert(it.key(), it.value());
    }
    return file;
}

std::optional<QByteArray> CorrectionsEditor::withTheFileNow() const
{
    const StoreFile::BoundedRead now = StoreFile::readBounded(m_file.filePath(), RuleFile::maxFileBytes);
    // With no file, the rules are written as they are. A reported read problem, or something in
    // the way, gives nothing.
    if (!now.bytes)
        return now.inTheWay || !now.problem.isEmpty() ? std::nullopt : std::optional(RuleFile::encode(m_rules));
    const auto decoded = RuleFile::decode(*now.bytes);
    if (!decoded || decoded.value().cutShort || decoded.value().leftOut > 0)
        return std::nullopt;
    return RuleFile::encode(withChanges(decoded.value().rules, m_rules, m_onDisk));
}

bool CorrectionsEditor::reload()
{
    // The guard from change() lasts until the method returns, so the load happens under it.
    const auto changing = m_file.change();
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
    // An empty phrase returns before the guard is taken or the file is read.
    const QString phrase = UnicodeText::trimmed(find);
    if (phrase.isEmpty())
        return;
    const auto changing = m_file.change();
    load();
    m_rules.insert(phrase, UnicodeText::trimmed(replace));
    persist();
}

std::optional<QString> CorrectionsEditor::remove(const QString &find)
{
    const auto changing = m_file.change();
    load();
    std::optional<QString> removed;
    if (const auto it = m_rules.constFind(find); it != m_rules.constEnd())
        removed = *it;
    m_rules.remove(find);
    persist();
    return removed;
}

void CorrectionsEditor::restore(const CorrectionRow &row)
{
    const auto changing = m_file.change();
    load();
    m_rules.insert(row.find, row.replace);
    persist();
}

void CorrectionsEditor::persist()
{
    // m_onDisk moves only on success, so a failed write stays a pending change for the next merge.
    if (m_file.write(RuleFile::encode(m_rules))) // else logged and kept in fileError()
        m_onDisk = m_rules;
}

} // namespace murvane
