/*
 * Factories build answers with a status, a body and a Content-Type header, or set the action for
 * drops, silence and raw bytes. withHeader and after return altered copies, so calls chain without
 * touching the original.
 */
#include "testlib/ScriptedReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::test {

ScriptedReply ScriptedReply::json(const QByteArray &body, int status)
{
    return {status, body, {{"Content-Type", "application/json"}}};
}

ScriptedReply ScriptedReply::chatCompletion(const QString &content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    const QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    // Wraps the message as the sole choice under the fixed id "chatcmpl-1" and sends it as a 200
    // JSON answer.
    return json(QJsonDocument(QJsonObject{{"id", "chatcmpl-1"}, {"choices", QJsonArray{choice}}}).toJson());
}

ScriptedReply ScriptedReply::text(const QByteArray &body, int status)
{
    return {status, body, {{"Content-Type", "text/plain; charset=utf-8"}}};
}

ScriptedReply ScriptedReply::dropped(std::chrono::milliseconds delay)
{
    ScriptedReply reply;
    reply.action = Action::drop;
    reply.delay = delay;
    return reply;
}

ScriptedReply ScriptedReply::silent()
{
    ScriptedReply reply;
    reply.action = Action::silence;
    return reply;
}

ScriptedReply ScriptedReply::garbage(const QByteArray &bytes)
{
    // Status stays the default 200 and headers stay empty; with the garbled action only `body`
    // reaches the wire.
    ScriptedReply reply;
    reply.action = Action::garbled;
    reply.body = bytes;
    return reply;
}

ScriptedReply ScriptedReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    ScriptedReply copy = *this;
    copy.headers.append({name, value});
    return copy;
}

ScriptedReply ScriptedReply::after(std::chrono::milliseconds wait) const
{
    ScriptedReply copy = *this;
    copy.delay = wait;
    return copy;
}

} // namespace murvane::test
