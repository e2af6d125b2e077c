#pragma once
// A key source that tests drive by hand: every press and release goes straight to the handler
// the monitor registered.

#include "Platform/KeyEventSource.h"

#include <QSet>

namespace murvane::test {

class FakeKeySource final : public KeyEventSource {
public:
    QString name() const override { return QStringLiteral("fake key source"); }
    bool start(Handler handler) override;
    bool isStarted() const override { return bool(m_handler); }
    bool canReport(std::int64_t keyCode) const override { return !unreportable.contains(keyCode); }

    void send(const KeyEvent &event) const;
    void down(std::int64_t keyCode, int deviceId = 1) const { send({KeyEvent::Kind::down, keyCode, deviceId}); }
    void up(std::int64_t keyCode, int deviceId = 1) const { send({KeyEvent::Kind::up, keyCode, deviceId}); }

    bool failsToStart = false;
    int startCalls = 0;
    QSet<std::int64_t> unreportable;

private:
    Handler m_handler;
};

} // namespace murvane::test
