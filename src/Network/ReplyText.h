#pragma once
// Reading provider reply bodies for decisions and log lines.

#include <QByteArray>
#include <QString>

#include <optional>

namespace murvane::ReplyText {

// The bytes as UTF-8 text; nothing when they are not valid UTF-8 (empty bytes give "").
std::optional<QString> strictUtf8(const QByteArray &bytes);

// The first `count` user-perceived characters (a cut never splits an accent from its letter).
QString leadingCharacters(const QString &text, qsizetype count);

} // namespace murvane::ReplyText
