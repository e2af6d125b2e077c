#pragma once
// The writable side of one rule file: keeps its phrase → text map in memory, lists it for the
// screens and rewrites the whole file after every change. Used on the main thread (its changes go
// under the file's lock, for the last try off the main thread).

#include "Corrections/CorrectionRow.h"
#include "Corrections/RuleFile.h"
#include "Support/StoreFile.h"

#include <QList>
#include <QString>

#include <optional>

namespace murvane {

class CorrectionsEditor final {
public:
    // A missing, unreadable or corrupt file gives no rules. A corrupt one is copied to
    // "<name>.corrupt" and left as it is until the next change rewrites it; one that cannot be read
    // (not a regular file, larger than RuleFile::maxFileBytes, no permission) is never replaced.
    explicit CorrectionsEditor(QString filePath);

    // The last failed load or write of the file, naming it; empty once a write succeeds. A failed
    // write keeps the change in memory for the next one, or the quit.
    const QString &fileError() const { return m_file.error(); }

    // Sorted by phrase, ignoring case.
    QList<CorrectionRow> entries() const;

    // Every change first takes in what the file holds now, so a rule written to it from outside
    // since the last look is kept; a change whose write failed stays on top of it.
    // Both sides are trimmed; an empty phrase changes nothing, an empty text is a valid rule.
    void add(const QString &find, const QString &replace);
    // Exact phrase (no trimming, case counts); the file is rewritten even when nothing matched.
    // The text the rule had, if there was one.
    std::optional<QString> remove(const QString &find);
    // Puts a rule back exactly as it was (no trimming).
    void restore(const CorrectionRow &row);

    // Takes in the file as it stands; a missing, unreadable or corrupt file leaves the rules as
    // they are. Whether they changed.
    bool reload();

private:
    void load();
    void persist();
    // What a change would write now, the file as it stands taken in, changing nothing; nothing
    // when the file does not read whole (a change would keep it aside first).
    std::optional<QByteArray> withTheFileNow() const;
    // The rules a file holds, with the changes made here since it was last read or written on top.
    static RuleMap withChanges(RuleMap file, const RuleMap &rules, const RuleMap &onDisk);

    StoreFile m_file;
    RuleMap m_rules;
    RuleMap m_onDisk; // as last read or written
};

} // namespace murvane
