// A rate-limit answer: its retry header and body.
#include "FuzzTarget.h"

#include "Providers/ChatCompletions/RateLimitParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    fuzz::privateHome();
    const QByteArray body = fuzz::bytes(data, size);
    // The header is the text before the first newline; retryDelay then runs once with that header
    // and once with no headers, both over the whole body.
    const QString header = QString::fromUtf8(body.left(body.indexOf('\n')));
    (void)RateLimitParser::seconds(header);
    (void)RateLimitParser::retryDelay({{QStringLiteral("Retry-After"), header}}, body);
    (void)RateLimitParser::retryDelay({}, body);
    return 0;
}
