#pragma once
// The writable side of one rule file: keeps its phrase → text map in memory, lists it for the
// screens and rewrites the whole file after every change. Used on the main thread.

#include "Corrections/CorrectionRow.h"
#include "Corrections/RuleFile.h"

#include <QList>
#include <QString>

namespace murvane {

class CorrectionsEditor final {
public:
    // A missing, unreadable or corrupt file gives no rules; the file is left as it is until the
    // next change rewrites it.
    explicit CorrectionsEditor(QString filePath);

    // Sorted by phrase, ignoring case.
    QList<CorrectionRow> entries() const;

    // Both sides are trimmed; an empty phrase changes nothing, an empty text is a valid rule.
    void add(const QString &find, const QString &replace);
    // Exact phrase (no trimming, case counts); the file is rewritten even when nothing matched.
    void remove(const QString &find);

private:
    void persist() const;

    const QString m_filePath;
    RuleMap m_rules;
};

} // namespace murvane
