// A chat-completions reply, and its text through the guard that decides whether it may replace
// the user's words.
#include "FuzzTarget.h"

#include "Cleanup/CleanupGuard.h"
#include "Providers/ChatCompletions/ChatCompletionResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    fuzz::privateHome();
    const QByteArray body = fuzz::bytes(data, size);
    const auto reply = ChatCompletionResponse::decode(body);
    const QString cleaned = reply ? reply.value().firstContent() : QString::fromUtf8(body);
    (void)CleanupGuard::accepts(QStringLiteral("so um I think we should ship it on friday"), cleaned);
    (void)CleanupGuard::accepts(cleaned, cleaned.trimmed());
    return 0;
}
