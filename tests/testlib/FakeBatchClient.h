#pragma once
// A batch client answering with a scripted result, delivered the way BatchTranscribing promises
// (never inside transcribe()); it records every take it was given.

#include "Transcription/BatchTranscribing.h"

#include <QList>

#include <mutex>
#include <optional>

namespace murvane::test {

class FakeBatchClient final : public BatchTranscribing {
public:
    // The failure it reports, described as "HTTP 500".
    struct Error {
        QString what;
    };

    // `text`: the transcript; nothing makes every transcription fail.
    explicit FakeBatchClient(std::optional<QString> text) : m_text(std::move(text)) {}

    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override { return QStringLiteral("fake POST /upload"); }

    QList<QByteArray> wavs() const;

private:
    const std::optional<QString> m_text;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_wavs;
};

} // namespace murvane::test
