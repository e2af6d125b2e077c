#pragma once
// A focused-text reader that answers from a table, in a later turn of the caller's loop.

#include "Platform/FocusedTextReader.h"

#include <QHash>
#include <QList>
#include <QTimer>

namespace murvane::test {

class FakeFocusedTextReader final : public FocusedTextReader {
public:
    void focusedText(qint64 pid, QObject *context, Answer done) override
    {
        requests.append(pid);
        const std::optional<QString> answer = texts.contains(pid) ? std::optional(texts.value(pid)) : std::nullopt;
        QTimer::singleShot(0, context, [done = std::move(done), answer] { done(answer); });
    }

    QHash<qint64, QString> texts; // pid → the focused field's text; absent: unreadable
    QList<qint64> requests;
};

} // namespace murvane::test
