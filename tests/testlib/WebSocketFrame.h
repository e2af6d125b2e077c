#pragma once
// One WebSocket message as a fake server received or should send it; a close entry stands for the
// end of a connection (its code: the peer's, or 1006 when it dropped without a close frame).

#include <QByteArray>
#include <QString>

namespace murvane::test {

struct WebSocketFrame {
    enum class Type { text, binary, close };

    Type type = Type::text;
    QByteArray data; // UTF-8 for text
    int closeCode = 0;
    QString closeReason;

    static WebSocketFrame text(const QByteArray &utf8) { return {Type::text, utf8, 0, {}}; }
    static WebSocketFrame binary(const QByteArray &bytes) { return {Type::binary, bytes, 0, {}}; }
    static WebSocketFrame close(int code = 1000, const QString &reason = QString()) { return {Type::close, {}, code, reason}; }

    bool operator==(const WebSocketFrame &) const = default;
};

} // namespace murvane::test
