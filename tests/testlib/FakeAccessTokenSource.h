#pragma once
// A signed-in session for tests: hands out scripted tokens (or failures) in order and counts the
// calls. Thread-safe.

#include "Auth/AccessTokenSource.h"

#include <QList>

#include <mutex>

namespace murvane::test {

class FakeAccessTokenSource final : public AccessTokenSource {
public:
    using Answer = Result<QString, Error>;

    // Each call takes the next answer; the last one repeats. With none, the session is signed out.
    explicit FakeAccessTokenSource(QList<Answer> answers = {}) : m_answers(std::move(answers)) {}

    Answer validAccessToken() override
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        if (m_answers.isEmpty())
            return Failure{Error{Error::Kind::signedOut, QStringLiteral("signed out")}};
        return m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.first();
    }

    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    QList<Answer> m_answers;
    int m_calls = 0;
};

} // namespace murvane::test
