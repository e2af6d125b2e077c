#pragma once
// Cleans the joined text of an instant take with one request to the maker's cloud (v1/clean).
// It never fails: whatever goes wrong, the raw text is used. Either way the result has been
// through the app's own post-processing exactly once.

#include "Cleanup/AppToneCategory.h"
#include "Settings/CleanupLevel.h"
#include "Cleanup/TextCleaning.h"
#include "Providers/Cloud/QORCloudTransport.h"

#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>

namespace murvane {

class QORCloudTextCleaner final : public TextCleaning {
public:
    using PostProcess = std::function<QString(const QString &)>;

    static constexpr std::chrono::milliseconds defaultTimeout{8'000};
    static constexpr qsizetype maxScalarCount = 12'000; // longer texts are not sent

    struct Settings {
        CleanupLevel level = CleanupLevel::light;
        QStringList vocabulary;
        std::optional<QString> language; // none for automatic detection
        QUuid dictationID;               // the same as the take's segment uploads
        QString baseURL;                 // the raw setting
        AppToneCategory tone = AppToneCategory::general;
        QString notes;
    };

    QORCloudTextCleaner(Settings settings, QORCloudTransport::TokenProvider tokenProvider,
                        QORCloudTransport::Send send, PostProcess postProcess,
                        std::chrono::milliseconds timeout = defaultTimeout);

    // Blocking. `mode` and `style` are not sent: the service picks its own prompt.
    QString clean(const QString &rawText, LanguageMode mode, CleanerStyle style) override;

private:
    // The cleaned text, or nothing when the raw text is to be used.
    std::optional<QString> requestClean(const QString &rawText) const;

    const Settings m_settings;
    const QORCloudTransport::TokenProvider m_tokenProvider;
    const QORCloudTransport::Send m_send;
    const PostProcess m_postProcess;
    const std::chrono::milliseconds m_timeout;
};

} // namespace murvane
