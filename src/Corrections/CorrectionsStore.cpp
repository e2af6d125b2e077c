#include "Corrections/CorrectionsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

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

} // namespace

CorrectionsStore::CorrectionsStore(const RuleMap &rules, QObject *parent)
    : QObject(parent)
    , m_rules(rules)
    , m_compiled(std::make_shared<const CompiledRules>(compile(rules)))
    , m_rearmTimer(this)
{
    m_rearmTimer.setSingleShot(true);
    connect(&m_rearmTimer, &QTimer::timeout, this, [this] {
        reload();
        watchFileIfPresent();
    });
}

Result<std::unique_ptr<CorrectionsStore>, RuleFileError> CorrectionsStore::fromJsonData(const QByteArray &data,
                                                                                        QObject *parent)
{
    auto rules = RuleFile::decode(data);
    if (!rules)
        return Failure {rules.error()};
    return std::make_unique<CorrectionsStore>(rules.value(), parent);
}

CorrectionsStore::~CorrectionsStore()
{
    delete m_watcher;
}

CorrectionsStore::CompiledRules CorrectionsStore::compile(const RuleMap &rules)
{
    CompiledRules compiled;
    compiled.reserve(rules.size());
    for (auto it = rules.constBegin(); it != rules.constEnd(); ++it) {
        // The user's phrase is matched literally, as a whole word, in any case.
        const QString pattern = QStringLiteral("\\b") + IcuRegex::escaped(it.key()) + QStringLiteral("\\b");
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

    // The folder tells us when the file is created, or put in place by an atomic rename.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    watchFileIfPresent();
}

void CorrectionsStore::reload()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return; // deleted or unreadable: the current rules stay
    auto rules = RuleFile::decode(file.readAll());
    if (!rules || rules.value() == m_rules)
        return; // not a rule file (keep the current rules), or nothing changed
    m_rules = std::move(rules).value();
    m_compiled = std::make_shared<const CompiledRules>(compile(m_rules));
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
