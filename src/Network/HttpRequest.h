#pragma once
// One HTTP request for HttpClient. Headers are sent in the order given and never logged (they
// carry tokens).

#include "Network/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>

namespace murvane {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // Like a URL-session request time-out: the longest the request may go without any bytes
    // moving (connecting, uploading or waiting for the answer). Tests pass milliseconds.
    std::chrono::milliseconds timeout{60'000};

    bool operator==(const HttpRequest &) const = default;
};

} // namespace murvane
