#include "Corrections/CorrectionsStore.h"

#include "Support/Log.h"
#include "Support/SerialQueue.h"
#include "Support/StoreFile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <utility>

namespace murvane {

namespace {

// Each rule runs once over the text the previous rule left, so a replacement that contains its
// own phrase never repeats. The replacement goes in literally ("$1" and "\" stay as typed).
QString applyRules(const QString &text, const CorrectionsStore::CompiledRules &rules)
{
    if (text.isEmpty() || rules.empty())
        return text;
    QString result = text;
    TrigramSieve sieve;
    sieve.reset(result);
    for (const CorrectionsStore::Compiled &rule : rules) {
        // Most rules of a large dictionary do not occur in a transcript: skip their regex scan.
        if (!sieve.mayContain(rule.phraseKeys))
            continue;
        QString replaced = rule.regex.replaceAll(result, rule.replacement);
        if (replaced != result) {
            result = std::move(replaced);
            sieve.reset(result);
        }
    }
    return result;
}

// The runs of consecutive indices below count for which matches(index) holds, first run first.
template<typename Matches>
QList<std::pair<int, int>> runsWhere(qsizetype count, Matches matches)
{
    QList<std::pair<int, int>> runs;
    for (qsizetype i = 0; i < count; ++i) {
        if (!matches(i))
            continue;
        if (!runs.isEmpty() && runs.last().second == i - 1)
            runs.last().second = int(i);
        else
            runs.append({int(i), int(i)});
    }
    return runs;
}

// By ICU's own idea of a word character, the one its \b goes by.
bool startsWithWordCharacter(const QString &phrase)
{
    static const IcuRegex first = *IcuRegex::compile(QStringLiteral("\\A\\w"));
    return first.contains(phrase);
}

bool endsWithWordCharacter(const QString &phrase)
{
    static const IcuRegex last = *IcuRegex::compile(QStringLiteral("\\w\\z"));
    return last.contains(phrase);
}

} // namespace

CorrectionsStore::CorrectionsStore(const RuleMap &rules, QObject *parent)
    : QObject(parent)
    , m_rules(rules)
    , m_rows(CorrectionRow::listed(rules))
    , m_compiled(std::make_shared<const CompiledRules>(compile(rules)))
    , m_rearmTimer(this)
{
    m_rearmTimer.setSingleShot(true);
    connect(&m_rearmTimer, &QTimer::timeout, this, [this] {
        reload();
        watchFolder();
        watchFileIfPresent();
    });
}

Result<std::unique_ptr<CorrectionsStore>, RuleFileError> CorrectionsStore::fromJsonData(const QByteArray &data,
                                                                                        QObject *parent)
{
    auto decoded = RuleFile::decode(data);
    if (!decoded)
        return Failure {decoded.error()};
    return std::make_unique<CorrectionsStore>(decoded.value().rules, parent);
}

CorrectionsStore::~CorrectionsStore()
{
    m_compiler.reset(); // a compilation under way refers to this store
    delete m_watcher;
}

CorrectionsStore::CompiledRules CorrectionsStore::compile(const RuleMap &rules)
{
    CompiledRules compiled;
    compiled.reserve(rules.size());
    for (auto it = rules.constBegin(); it != rules.constEnd(); ++it) {
        // The user's phrase is matched literally, in any case, and as a whole word on each side
        // where it has a word character: "c++" and ".net" match too.
        const QString &phrase = it.key();
        const QString pattern = (startsWithWordCharacter(phrase) ? QStringLiteral("\\b") : QString())
            + IcuRegex::escaped(phrase) + (endsWithWordCharacter(phrase) ? QStringLiteral("\\b") : QString());
        if (auto regex = IcuRegex::compile(pattern, IcuRegex::Option::caseInsensitive))
            compiled.push_back({std::move(*regex), it.value(), TrigramSieve::keysOf(it.key())});
    }
    return compiled;
}

QString CorrectionsStore::apply(const QString &text) const
{
    return applyRules(text, *m_compiled);
}

std::shared_ptr<CorrectionsApplying> CorrectionsStore::frozen() const
{
    return std::make_shared<Frozen>(m_compiled);
}

void CorrectionsStore::startWatching(const QString &filePath, std::chrono::milliseconds rearmDelay)
{
    m_rearmTimer.stop();
    delete m_watcher;

    m_filePath = QFileInfo(filePath).absoluteFilePath();
    m_rearmTimer.setInterval(rearmDelay);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &CorrectionsStore::fileEvent);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &CorrectionsStore::folderEvent);

    watchFolder();
    watchFileIfPresent();
    if (QFileInfo::exists(m_filePath))
        reload(); // the rules the file holds now take force, once compiled
}

// The folder tells us when the file is created, or put in place by an atomic rename. Until the
// folder exists, its nearest existing ancestor tells us when it, or a folder on the way, appears.
void CorrectionsStore::watchFolder()
{
    QString folder = QFileInfo(m_filePath).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return;
        folder = parent;
    }
    const QStringList watched = m_watcher->directories();
    if (watched == QStringList {folder})
        return;
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watcher->addPath(folder);
}

void CorrectionsStore::reload()
{
    // Deleted, unreadable or not a rule file: the current rules stay.
    StoreFile file(m_filePath, RuleFile::maxFileBytes);
    const std::optional<QByteArray> bytes = file.read(); // logs why it could not
    if (!bytes) {
        if (!file.error().isEmpty())
            emit loadFailed(file.error());
        return;
    }
    auto decoded = RuleFile::decode(*bytes);
    if (!decoded) {
        const QString message = QStringLiteral("%1 %2; the rules in force stay")
                                    .arg(QFileInfo(m_filePath).fileName(), RuleFile::describe(decoded.error()));
        Log::coordinator().error(message);
        emit loadFailed(message);
        return;
    }
    if (decoded.value().cutShort && !(m_pendingRules ? *m_pendingRules : m_rules).isEmpty()) {
        const QString message = QStringLiteral("%1 %2; the rules in force stay")
                                    .arg(QFileInfo(m_filePath).fileName(), RuleFile::describeCutShort());
        Log::coordinator().error(message);
        emit loadFailed(message);
        return;
    }
    if (decoded.value().leftOut > 0) {
        // The good rules take force; the editor keeps the file's copy aside when it loads it.
        const QString message = QStringLiteral("%1 %2").arg(QFileInfo(m_filePath).fileName(),
                                                             RuleFile::describeLeftOut(decoded.value().leftOut));
        Log::coordinator().error(message);
        emit loadFailed(message);
    }
    RuleMap rules = std::move(decoded).value().rules;
    if (rules == (m_pendingRules ? *m_pendingRules : m_rules))
        return;
    m_pendingRules = std::move(rules);
    if (!m_compiler)
        m_compiler = std::make_unique<SerialQueue>(QStringLiteral("murvane.rules"));
    const quint64 generation = ++m_compileGeneration;
    m_compiler->async([this, generation, pending = *m_pendingRules] {
        auto compiled = std::make_shared<const CompiledRules>(compile(pending));
        QMetaObject::invokeMethod(
            this, [this, generation, compiled = std::move(compiled)] { adopt(generation, compiled); },
            Qt::QueuedConnection);
    });
}

void CorrectionsStore::adopt(quint64 generation, std::shared_ptr<const CompiledRules> compiled)
{
    if (generation != m_compileGeneration || !m_pendingRules)
        return; // a later reload is compiling
    const RuleMap before = std::exchange(m_rules, std::move(*m_pendingRules));
    m_pendingRules.reset();
    const QList<CorrectionRow> rowsBefore = std::exchange(m_rows, CorrectionRow::listed(m_rules));
    m_compiled = std::move(compiled);
    announceChanges(before, rowsBefore);
}

// Both lists share one order, so the phrases kept stay in the same order: removing the old
// phrases (last run first) and inserting the new ones (first run first) turns one into the other.
void CorrectionsStore::announceChanges(const RuleMap &before, const QList<CorrectionRow> &rowsBefore)
{
    const auto removed = runsWhere(rowsBefore.size(),
                                   [&](qsizetype i) { return !m_rules.contains(rowsBefore[i].find); });
    for (auto run = removed.crbegin(); run != removed.crend(); ++run)
        emit rulesRemoved(run->first, run->second);

    const auto inserted = runsWhere(m_rows.size(), [&](qsizetype i) { return !before.contains(m_rows[i].find); });
    for (const auto &[first, last] : inserted)
        emit rulesInserted(first, last);

    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const auto old = before.constFind(m_rows[i].find);
        if (old != before.constEnd() && *old != m_rows[i].replace)
            emit ruleChanged(int(i));
    }
}

void CorrectionsStore::fileEvent()
{
    reload();
    // The watched file object was deleted or renamed away (an atomic rewrite replaces it):
    // look again once the writer is done.
    if (!isFileWatched())
        m_rearmTimer.start();
}

void CorrectionsStore::folderEvent()
{
    watchFolder();
    if (!isFileWatched() && QFileInfo::exists(m_filePath)) {
        reload();
        watchFileIfPresent();
    }
}

bool CorrectionsStore::isFileWatched() const
{
    return m_watcher && m_watcher->files().contains(m_filePath);
}

void CorrectionsStore::watchFileIfPresent()
{
    if (m_watcher && !isFileWatched() && QFileInfo::exists(m_filePath))
        m_watcher->addPath(m_filePath);
}

CorrectionsStore::Frozen::Frozen(std::shared_ptr<const CompiledRules> rules)
    : m_rules(std::move(rules))
{
}

QString CorrectionsStore::Frozen::apply(const QString &text) const
{
    return applyRules(text, *m_rules);
}

} // namespace murvane
