#pragma once
// Uploads one pause-cut segment of an instant take to the maker's cloud (v1/segment): one token
// refresh after a refused token, one retry after a transport error, and a check that a loud
// segment did not come back nearly empty. Every failure trips the take's lane, after which the
// take's later segments fail at once without a request. Writes no log lines: the session does.

#include "Transcription/BatchTranscribing.h"
#include "Providers/Cloud/QORCloudTransport.h"

#include <chrono>
#include <memory>
#include <optional>

namespace murvane {

class SegmentLane;

// The waits of one segment upload; tests shorten them.
struct QORCloudSegmentTiming {
    std::chrono::milliseconds sendTimeout{20'000};
    std::chrono::nanoseconds retryDelay{300'000'000}; // before the one retry after a transport error
};

class QORCloudSegmentClient final : public BatchTranscribing {
public:
    enum class SegmentError {
        implausiblyShort, // a loud segment of 2 s or more with under 2 characters per second
    };

    using Sleep = std::function<void(std::chrono::nanoseconds)>;

    using Timing = QORCloudSegmentTiming;

    QORCloudSegmentClient(std::shared_ptr<SegmentLane> lane, QString baseURL, std::optional<QString> language,
                          std::optional<QString> prompt, QORCloudTransport::TokenProvider tokenProvider,
                          QORCloudTransport::TokenRefresh refreshToken, QORCloudTransport::Send send,
                          Timing timing = Timing{}, Sleep sleep = defaultSleep());

    // Returns at once; off the main thread the completion runs on the upload thread (or, when the
    // lane has already tripped, on a thread-pool thread without a request). Errors: a
    // QORCloudError, a SegmentError, or a transport HttpFailure unchanged.
    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

    static Sleep defaultSleep();
    static QString describe(SegmentError error);

private:
    struct Upload;
    std::shared_ptr<const Upload> m_upload;
};

} // namespace murvane
