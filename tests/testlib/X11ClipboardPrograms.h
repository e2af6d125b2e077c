#pragma once
// Small X11 programs of the test's own around the CLIPBOARD, each on an X connection and a thread of
// its own (so they go on while the test waits): an owner slow to answer, a clipboard manager that
// takes every new clipboard over, and a paste target that gives up on a slow answer.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

struct _XDisplay;

namespace murvane::test {

// Holds CLIPBOARD with data under the types given, and answers every request for it only after
// `delay`: a program held up on a loaded machine.
class SlowClipboardOwner {
public:
    using TypedData = QList<QPair<QByteArray, QByteArray>>; // type name, bytes
    SlowClipboardOwner(QByteArray text, std::chrono::milliseconds delay, const QList<QByteArray> &types = {"UTF8_STRING"});
    SlowClipboardOwner(TypedData data, std::chrono::milliseconds delay);
    ~SlowClipboardOwner();
    SlowClipboardOwner(const SlowClipboardOwner &) = delete;
    SlowClipboardOwner &operator=(const SlowClipboardOwner &) = delete;

    // Takes the clipboard (again); true once the server says it holds it.
    bool take();

private:
    void serve();

    const TypedData m_data;
    const std::chrono::milliseconds m_delay;
    _XDisplay *const m_display;
    unsigned long m_window = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_takeAgain{false};
    std::atomic<bool> m_holds{false};
    std::thread m_thread;
};

// A clipboard manager of the kind that keeps the clipboard alive by owning it: whenever another
// program takes CLIPBOARD, it reads the text `delay` later and takes the clipboard over, serving
// that text itself (as text only).
class TakeOverClipboardManager {
public:
    explicit TakeOverClipboardManager(std::chrono::milliseconds delay);
    ~TakeOverClipboardManager();
    TakeOverClipboardManager(const TakeOverClipboardManager &) = delete;
    TakeOverClipboardManager &operator=(const TakeOverClipboardManager &) = delete;

    bool isRunning() const { return m_display != nullptr; }
    // How many times it took the clipboard over, and the texts it served.
    int takeOvers() const { return m_takeOvers; }
    QList<QByteArray> taken() const;

private:
    void run();
    void takeOver();

    const std::chrono::milliseconds m_delay;
    _XDisplay *const m_display;
    unsigned long m_window = 0;
    int m_fixesEvent = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_takeOvers{0};
    mutable std::mutex m_mutex;
    QByteArray m_text;
    QList<QByteArray> m_taken;
    std::thread m_thread;
};

// A window that pastes on Ctrl+V as Qt's programs do: it asks for the clipboard's text `before`
// after the key and waits at most `patience` for it, then gives up (and leaves a late answer unread).
// It asks through its window, or through a window of a second X connection of its own, as programs
// whose clipboard work has a connection of its own do (LibreOffice's own X11 back end, Wine).
class GivingUpPasteTarget {
public:
    enum class AsksThrough { itsWindow, aSecondConnection };
    GivingUpPasteTarget(std::chrono::milliseconds before, std::chrono::milliseconds patience,
                        AsksThrough through = AsksThrough::itsWindow);
    ~GivingUpPasteTarget();
    GivingUpPasteTarget(const GivingUpPasteTarget &) = delete;
    GivingUpPasteTarget &operator=(const GivingUpPasteTarget &) = delete;

    // Its window's id, as xdotool names it.
    QString window() const { return QString::number(m_window); }
    bool chordCame() const { return m_chords > 0; }
    // It asked, and has waited out its patience or got the text.
    bool isDone() const { return m_done; }
    // What it pasted: empty when it gave up.
    QByteArray pasted() const;

private:
    void run();

    const std::chrono::milliseconds m_before;
    const std::chrono::milliseconds m_patience;
    _XDisplay *const m_display;
    unsigned long m_window = 0;
    // Where it asks through a second connection: that connection, and its window.
    _XDisplay *m_asker = nullptr;
    unsigned long m_askerWindow = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_chords{0};
    std::atomic<bool> m_done{false};
    mutable std::mutex m_mutex;
    QByteArray m_pasted;
    std::thread m_thread;
};

} // namespace murvane::test
