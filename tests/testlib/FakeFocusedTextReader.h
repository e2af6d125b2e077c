#pragma once
// A focused-text reader that answers from a table, in a later turn of the caller's loop.

#include "Platform/FocusedTextReader.h"

#include <QHash>
#include <QList>
#include <QSet>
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

    bool isPasswordFocused(qint64 pid) const override { return passwordFields.contains(pid); }

    QHash<qint64, QString> texts; // pid → the focused field's text; absent: unreadable
    QSet<qint64> passwordFields;  // pids whose focused element is a password field
    QList<qint64> requests;
};

} // namespace murvane::test
