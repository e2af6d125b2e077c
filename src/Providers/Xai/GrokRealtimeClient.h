#pragma once
// Streams one take's PCM to xAI's streaming speech-to-text WebSocket, merges every transcript
// event through a TranscriptReconciler and reports the running text. The stream counts as open
// only once the server's "transcript.created" handshake event arrived: an "error" event, a refused
// upgrade (a bad key) or a connection that ends before it fails start() at once; a silent server
// runs into the connect time-out. finish() sends audio.done, waits for "transcript.done" and
// returns the reconciled final text (the finalized segments and the done remainder), or the
// running text when that is empty.

#include "Network/HttpClient.h"
#include "Providers/Xai/GrokRealtimeConfig.h"
#include "Providers/Xai/TranscriptReconciler.h"
#include "Transcription/LiveStreamClient.h"

#include <QUrl>

namespace murvane {

class GrokRealtimeClient final : public LiveStreamClient {
public:
    // xAI's streaming host; tests pass a loopback base instead.
    static QUrl defaultBaseUrl();
    // base + /v1/stt with the configuration's query items: the language as GrokLanguage::wireCode
    // gives it, and at most 100 key terms of at most 50 characters (the longest go first).
    static QUrl makeURL(const GrokRealtimeConfig &config, const QUrl &base = defaultBaseUrl());

    GrokRealtimeClient(QString apiKey, GrokRealtimeConfig config, HttpClient &http, QUrl baseURL = defaultBaseUrl());
    ~GrokRealtimeClient() override;

private:
    QUrl streamUrl() const override;
    void handleMessage(const QByteArray &message) override;
    // The done text once there is one, else the running text.
    QString runningText() override;
    QString finishedText() override;
    // Only what is settled: the done text, or else the finalized segments.
    QString textWithoutStream() override;
    QString givingUpText(qsizetype length) override;
    // Only transcript.done ends a take (it carries what the partial events have not): a close
    // without it is a broken stream, whatever its code.
    bool isFinalClose(int) const override { return false; }

    // runningText() for a caller that holds the reconciler's lock.
    QString runningTextLocked() const;
    void emitIfChanged(const QString &previous);

    const GrokRealtimeConfig m_config;
    TranscriptReconciler m_reconciler;
};

} // namespace murvane
