#pragma once
// Ends the event loop on SIGTERM, SIGINT and SIGHUP (the session's logout, Ctrl+C), so the app
// quits the ordinary way: its files are flushed and the single-instance socket removed.

#include <QObject>

class QSocketNotifier;

namespace murvane {

class QuitOnSignal final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitOnSignal)

public:
    // One per process, made after the application object.
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace murvane
