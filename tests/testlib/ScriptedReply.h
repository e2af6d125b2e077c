#pragma once
// How a fake HTTP server answers one request.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

namespace murvane::test {

struct ScriptedReply {
    enum class Action {
        answer,  // send the status, headers and body
        drop,    // close the connection without a word (after the delay)
        silence, // never answer; the connection stays open until the server closes
        garbled, // write `body` as it stands (no status line or headers), then close
    };

    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length and Connection are added
    std::chrono::milliseconds delay{0};
    Action action = Action::answer;

    static ScriptedReply json(const QByteArray &body, int status = 200);
    static ScriptedReply text(const QByteArray &body, int status = 200);
    static ScriptedReply dropped(std::chrono::milliseconds delay = {});
    static ScriptedReply silent();
    static ScriptedReply garbage(const QByteArray &bytes);
    // A chat-completions answer whose one choice says `content`.
    static ScriptedReply chatCompletion(const QString &content);

    ScriptedReply withHeader(const QByteArray &name, const QByteArray &value) const;
    ScriptedReply after(std::chrono::milliseconds wait) const;
};

} // namespace murvane::test
