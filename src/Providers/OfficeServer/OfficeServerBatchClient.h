#pragma once
// Uploads a whole take to the self-hosted office server ("transcribe") as a multipart form with
// a bearer token and returns the transcript. One request per take, no retry.

#include "Network/HttpClient.h"
#include "Providers/OfficeServer/OfficeServerConfig.h"
#include "Transcription/BatchTranscribing.h"
#include "Transcription/UploadClient.h"

#include <chrono>

namespace murvane {

class OfficeServerBatchClient final : public BatchTranscribing {
public:
    struct BatchError {
        enum class Kind { httpStatus, missingConfig, decode };

        Kind kind = Kind::decode;
        int status = 0; // httpStatus only

        static BatchError httpStatus(int status) { return {Kind::httpStatus, status}; }
        static BatchError of(Kind kind) { return {kind, 0}; }

        // "httpStatus(502)", "missingConfig", "decode": for log lines; user texts are mapped elsewhere.
        QString description() const;

        bool operator==(const BatchError &) const = default;
    };

    static constexpr std::chrono::milliseconds defaultTimeout{60'000};

    OfficeServerBatchClient(OfficeServerConfig config, HttpClient &session,
                            std::chrono::milliseconds timeout = defaultTimeout);

    // Fails without a request when the base URL or token is missing, or the address may not
    // carry the token. Errors are a BatchError, a JsonDecodingError for a reply that is not the
    // server's format, or the HttpFailure of a transport problem unchanged.
    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

private:
    const OfficeServerConfig m_config;
    const UploadClient m_upload;
    const std::chrono::milliseconds m_timeout;
};

} // namespace murvane
