/*
 * Decides whether the on-device model is present by looking at entry names only. modelFolder()
 * roots the search in the app's support directory, and repositoryFolder() appends
 * models/<organisation>/<repository>. modelFile() scans the repository folder for a variant folder
 * that holds a .bin entry. The constructor fixes isDownloaded()'s answer as the state.
 */
#include "Providers/Whisper/WhisperModelManager.h"

#include "Support/AppPaths.h"

#include <QDir>

namespace murvane {

namespace {

// Every name in the folder, by name; empty when it cannot be listed.
QStringList entryNames(const QString &folder)
{
    // Hidden and system entries are included, so a dot-prefixed folder or file can match too. Name
    // sorting makes the first match the same on every run.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

QString WhisperModelManager::modelFolder()
{
    return AppPaths::supportDirectory() + QStringLiteral("/WhisperModels");
}

QString WhisperModelManager::repositoryFolder(const QString &modelFolder)
{
    return modelFolder + QStringLiteral("/models/") + organisation + QLatin1Char('/') + repository;
}

std::optional<QString> WhisperModelManager::modelFile(const QString &modelFolder, const QString &variant)
{
    const QString repositoryPath = repositoryFolder(modelFolder);
    for (const QString &entry : entryNames(repositoryPath)) {
        // This is a substring test: a folder named "x-large-v3-v20240930_626MB-y" matches the
        // variant.
        if (!entry.contains(variant, Qt::CaseSensitive))
            continue;
        const QString variantPath = repositoryPath + QLatin1Char('/') + entry;
        for (const QString &name : entryNames(variantPath)) {
            // Any entry counts, including a folder, as long as its name ends in ".bin".
            if (name.endsWith(modelFileSuffix, Qt::CaseSensitive))
                return variantPath + QLatin1Char('/') + name;
        }
    }
    return std::nullopt;
}

bool WhisperModelManager::isDownloaded()
{
    return modelFile(modelFolder(), variant).has_value();
}

WhisperModelManager::WhisperModelManager()
    : m_state(isDownloaded() ? State::ready() : State::notDownloaded())
{
}

} // namespace murvane
