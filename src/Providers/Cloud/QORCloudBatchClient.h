#pragma once
// Uploads a whole take to the maker's cloud in one multipart POST (v1/dictate) and returns the
// text, which the server has transcribed and cleaned at the requested level. One request per
// take, no retry, no token refresh.

#include "Network/HttpClient.h"
#include "Providers/Cloud/QORCloudConfig.h"
#include "Transcription/BatchTranscribing.h"
#include "Transcription/UploadClient.h"

#include <chrono>

namespace murvane {

class QORCloudBatchClient final : public BatchTranscribing {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{60'000};

    QORCloudBatchClient(QORCloudConfig config, HttpClient &session,
                        std::chrono::milliseconds timeout = defaultTimeout);

    // Fails without a request when there is no token or no usable base URL. Errors are a
    // QORCloudError, or the HttpFailure of a transport problem unchanged.
    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

private:
    const QORCloudConfig m_config;
    const UploadClient m_upload;
    const std::chrono::milliseconds m_timeout;
};

} // namespace murvane
