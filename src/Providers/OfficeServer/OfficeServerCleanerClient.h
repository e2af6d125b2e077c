#pragma once
// Cleans a take through the self-hosted office server's "clean" endpoint. Never fails a
// dictation: whatever goes wrong, the raw text comes back. Holds no mutable state.

#include "Settings/CleanupLevel.h"
#include "Cleanup/CleanupTransport.h"
#include "Cleanup/TextCleaning.h"
#include "Network/HttpClient.h"
#include "Providers/OfficeServer/OfficeServerConfig.h"

#include <QStringList>

namespace murvane {

class OfficeServerCleanerClient final : public TextCleaning {
public:
    // Only `config.baseURL` and `config.token` are read.
    OfficeServerCleanerClient(OfficeServerConfig config, CleanupLevel level, QStringList vocabulary, QString notes,
                              const HttpClient &session, CleanupTransport transport = {});

    // Blocking; never on the network thread.
    QString clean(const QString &rawText, LanguageMode mode, CleanerStyle style) override;

    // The server's system prompt: no tone line, the English rules also for Hindi-to-English
    // takes, and always the English worked examples.
    static QString systemPrompt(CleanupLevel level, LanguageMode mode, CleanerStyle style,
                                const QStringList &vocabulary, const QString &notes);

private:
    const OfficeServerConfig m_config;
    const CleanupLevel m_level;
    const QStringList m_vocabulary;
    const QString m_notes;
    HttpClient m_session;
    const CleanupTransport m_transport;
};

} // namespace murvane
