#pragma once
// Whether the on-device model lies in the model folder. Nothing downloads it: the user puts a
// GGML model file into <model folder>/models/<organisation>/<repository>/<a folder whose name
// contains the variant>/, the layout of the engine's model repository.

#include <QString>

#include <optional>

namespace murvane {

class WhisperModelManager final {
public:
    struct State {
        enum class Kind { downloading, failed, notDownloaded, ready };

        Kind kind = Kind::notDownloaded;
        double progress = 0; // downloading only
        QString reason;      // failed only

        static State downloading(double progress) { return {Kind::downloading, progress, {}}; }
        static State failed(QString reason) { return {Kind::failed, 0, std::move(reason)}; }
        static State notDownloaded() { return {Kind::notDownloaded, 0, {}}; }
        static State ready() { return {Kind::ready, 0, {}}; }

        bool operator==(const State &) const = default;
    };

    static constexpr QLatin1String variant{"large-v3-v20240930_626MB"};
    // The folders of the engine's default model repository.
    static constexpr QLatin1String organisation{"ggerganov"};
    static constexpr QLatin1String repository{"whisper.cpp"};
    // A GGML model file's name ends so.
    static constexpr QLatin1String modelFileSuffix{".bin"};

    // $XDG_DATA_HOME/Murvane/WhisperModels
    static QString modelFolder();
    // <modelFolder>/models/<organisation>/<repository>
    static QString repositoryFolder(const QString &modelFolder);
    // The first entry ending in the model suffix inside the first repository entry whose name
    // contains `variant` (case-sensitive) and holds one; nothing when none does. Entries are
    // visited by name; a folder that cannot be listed counts as empty. Only names are looked at.
    static std::optional<QString> modelFile(const QString &modelFolder, const QString &variant);

    // The presence check: a model file for `variant` under modelFolder().
    static bool isDownloaded();

    // Fixed at creation: ready when the model is present, else notDownloaded.
    WhisperModelManager();

    const State &state() const { return m_state; }

private:
    State m_state;
};

} // namespace murvane
