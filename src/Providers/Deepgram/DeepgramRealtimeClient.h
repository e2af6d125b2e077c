#pragma once
// Streams one take's PCM to Deepgram's live-transcription WebSocket while the user speaks and
// reports the growing transcript (final results, then the latest interim). The stream is open
// once the upgrade completes: a connection refused or closed before that fails start() at once.
// finish() sends CloseStream and returns the trimmed transcript gathered so far. Deepgram answers
// CloseStream by finalising what it heard (its last results), a summary "Metadata" message and a
// normal close (1000): either of those two ends the take, provided no interim text was left
// without its final result; a cut answer, or any other end after CloseStream, is a drop.

#include "Network/HttpClient.h"
#include "Providers/Deepgram/DeepgramConfig.h"
#include "Transcription/LiveStreamClient.h"

#include <QStringList>
#include <QUrl>

#include <mutex>

namespace murvane {

class DeepgramRealtimeClient final : public LiveStreamClient {
public:
    // Deepgram's streaming host; tests pass a loopback base instead.
    static QUrl defaultBaseUrl();
    // base + /v1/listen with the configuration's query items: at most 100 key terms of 500
    // estimated tokens in all (the longest go first), and "language" last, "multi" (Deepgram's
    // multilingual model) when the configuration's is none, empty or "auto".
    static QUrl makeURL(const DeepgramConfig &config, const QUrl &base = defaultBaseUrl());

    DeepgramRealtimeClient(QString apiKey, DeepgramConfig config, const HttpClient &http, QUrl baseURL = defaultBaseUrl());
    ~DeepgramRealtimeClient() override;

private:
    QUrl streamUrl() const override;
    void handleMessage(const QByteArray &message) override;
    QString runningText() override { return snapshotText(); }
    QString givingUpText(qsizetype length) override;
    bool isFinalClose(int closeCode) const override;

    // The final segments, then the latest interim, joined; the caller holds m_textLock.
    QString joinedLocked() const;
    QString snapshotText() const;

    const DeepgramConfig m_config;

    // Whether an interim result came after the last final one: the server has not finalised it.
    bool interimPending() const;

    mutable std::mutex m_textLock; // guards the three below
    QStringList m_finalSegments;
    QString m_latestInterim;
    bool m_interimPending = false; // unlike m_latestInterim, also cleared by an empty final
};

} // namespace murvane
