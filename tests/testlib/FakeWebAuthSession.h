#pragma once
// A browser step for tests: records the page and scheme of each run and answers when the test
// says so (a callback URL, a cancel or a browser failure), on the main thread.

#include "Auth/WebAuthSession.h"

#include <QList>
#include <QUrl>

namespace murvane::test {

class FakeWebAuthSession final : public WebAuthRunning {
public:
    struct Run {
        QUrl url;
        QString callbackScheme;
    };

    void run(const QUrl &url, const QString &callbackScheme, Done done) override
    {
        m_runs.append({url, callbackScheme});
        m_done = std::move(done);
    }

    void cancel() override { answer(Failure{WebAuthError{WebAuthCancelled{}}}); }

    bool isWaiting() const { return static_cast<bool>(m_done); }
    const QList<Run> &runs() const { return m_runs; }

    // Ends the waiting run with this outcome; false when none waits.
    bool answer(Result<QUrl, WebAuthError> outcome)
    {
        if (!m_done)
            return false;
        const Done done = std::exchange(m_done, {});
        done(std::move(outcome));
        return true;
    }

private:
    QList<Run> m_runs;
    Done m_done;
};

} // namespace murvane::test
