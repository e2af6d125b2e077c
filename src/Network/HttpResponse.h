#pragma once
// An HTTP answer, whatever its status: a 4xx/5xx with a body is a response, not a failure.

#include "Network/HttpHeaders.h"

#include <QByteArray>

#include <optional>

namespace murvane {

struct HttpResponse {
    int status = 0;
    HttpHeaders headers; // in the order received
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // Case-insensitive; nothing when absent.
    std::optional<QByteArray> header(const QByteArray &name) const { return headerValue(headers, name); }

    bool operator==(const HttpResponse &) const = default;
};

} // namespace murvane
