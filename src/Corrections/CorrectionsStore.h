#pragma once
// One rule file (replacements or shortcuts) compiled into whole-word, case-insensitive patterns,
// reloaded when the file changes on disk. A live store is used on its own thread only; a frozen
// copy is immutable and may be applied from any thread. A reloaded file is compiled on a worker
// and its rules put in force whole once they are ready: until then the previous rules apply.
//
// A reload announces what it changed in rows() once the new rules are in force, so a list model
// can follow it step by step: first the removals, then the insertions, then the changes. Indices
// count in the list as it stands once the earlier signals of the same reload are applied; inserted
// and changed rows are read from rows() at their indices.

#include "Corrections/CorrectionRow.h"
#include "Corrections/CorrectionsApplying.h"
#include "Corrections/RuleFile.h"
#include "Corrections/TrigramSieve.h"
#include "Support/IcuRegex.h"
#include "Support/Result.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace murvane {

class SerialQueue;

class CorrectionsStore final : public QObject, public CorrectionsApplying {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CorrectionsStore)

public:
    struct Compiled {
        IcuRegex regex;
        QString replacement;
        TrigramSieve::Keys phraseKeys; // rules out most texts before the regex scan
    };
    using CompiledRules = std::vector<Compiled>;

    // The rules as they stood when the copy was taken; later reloads never reach it.
    class Frozen;

    // How long after the watched file was replaced or deleted the watch is set up again.
    static constexpr std::chrono::milliseconds defaultRearmDelay {100};

    explicit CorrectionsStore(const RuleMap &rules = {}, QObject *parent = nullptr);
    // Fails when the bytes are not a rule file.
    [[nodiscard]] static Result<std::unique_ptr<CorrectionsStore>, RuleFileError>
    fromJsonData(const QByteArray &data, QObject *parent = nullptr);
    ~CorrectionsStore() override;

    QString apply(const QString &text) const override;
    std::shared_ptr<CorrectionsApplying> frozen() const;

    // The rules in force, in the order the screens list them.
    const QList<CorrectionRow> &rows() const { return m_rows; }

    // Loads the file if it is there, then watches it and its folder (a file created or put in
    // place later is picked up too, as is a folder created later); events and reloads run on this
    // store's thread. Call on that thread; calling again restarts. A file that cannot be read or
    // decoded leaves the rules in force as they are, with a log line and loadFailed().
    void startWatching(const QString &filePath, std::chrono::milliseconds rearmDelay = defaultRearmDelay);

signals:
    void rulesInserted(int first, int last);
    void rulesRemoved(int first, int last);
    void ruleChanged(int index);
    // The watched file could not be read or decoded: the message names it and says why.
    void loadFailed(const QString &message);

private:
    static CompiledRules compile(const RuleMap &rules);
    void reload();
    void adopt(quint64 generation, std::shared_ptr<const CompiledRules> compiled);
    void announceChanges(const RuleMap &before, const QList<CorrectionRow> &rowsBefore);
    void fileEvent();
    void folderEvent();
    void watchFolder();
    bool isFileWatched() const;
    void watchFileIfPresent();

    RuleMap m_rules;
    QList<CorrectionRow> m_rows;
    std::shared_ptr<const CompiledRules> m_compiled;
    // The rules being compiled, if any; only the latest compilation is put in force.
    std::optional<RuleMap> m_pendingRules;
    quint64 m_compileGeneration = 0;
    std::unique_ptr<SerialQueue> m_compiler;

    QString m_filePath;
    QPointer<QFileSystemWatcher> m_watcher;
    QTimer m_rearmTimer;
};

class CorrectionsStore::Frozen final : public CorrectionsApplying {
public:
    explicit Frozen(std::shared_ptr<const CompiledRules> rules);
    QString apply(const QString &text) const override;

private:
    const std::shared_ptr<const CompiledRules> m_rules;
};

} // namespace murvane
