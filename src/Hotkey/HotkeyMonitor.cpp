#include "Hotkey/HotkeyMonitor.h"

#include "Support/Log.h"
#include "Support/MainThread.h"

#include <algorithm>
#include <optional>

namespace murvane {

namespace {

// The key code of the dictation key as the key source reports it.
std::int64_t keyCodeOf(const TriggerKey &key)
{
    switch (key.kind()) {
    case TriggerKey::Kind::rightOption:
        return KeyCode::rightOption;
    case TriggerKey::Kind::leftOption:
        return KeyCode::leftOption;
    case TriggerKey::Kind::fnGlobe:
        return KeyCode::fnGlobe;
    case TriggerKey::Kind::functionKey:
        return key.keyCode();
    }
    return KeyCode::leftOption;
}

bool isOptionKey(const TriggerKey &key)
{
    return key.kind() == TriggerKey::Kind::leftOption || key.kind() == TriggerKey::Kind::rightOption;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

HotkeyMonitor::HotkeyMonitor(std::unique_ptr<KeyEventSource> source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_log(QStringLiteral("Trellisan"), QStringLiteral("HotkeyMonitor"))
{
}

HotkeyMonitor::~HotkeyMonitor()
{
    if (!m_keyContext)
        return;
    // The source ends on the thread it reads on; no key reaches handle() afterwards.
    QMetaObject::invokeMethod(
        m_keyContext,
        [this] {
            m_source.reset();
            m_keyThread.quit();
        },
        Qt::QueuedConnection);
    m_keyThread.wait();
    delete m_keyContext;
}

TriggerKey HotkeyMonitor::triggerKey() const
{
    std::lock_guard lock(m_settingsLock);
    return m_triggerKey;
}

TriggerMode HotkeyMonitor::mode() const
{
    std::lock_guard lock(m_settingsLock);
    return m_mode;
}

void HotkeyMonitor::setMode(TriggerMode mode)
{
    std::lock_guard lock(m_settingsLock);
    m_mode = mode;
}

void HotkeyMonitor::setTriggerKey(const TriggerKey &key)
{
    bool changed = false;
    {
        std::lock_guard lock(m_settingsLock);
        changed = !(key == m_triggerKey);
        m_triggerKey = key;
    }
    if (changed)
        reportIfUnavailable();
}

bool HotkeyMonitor::startSource()
{
    const KeyEventSource::Handler handler = [this](const KeyEvent &event) { handle(event); };
    auto *object = dynamic_cast<QObject *>(m_source.get());
    if (!object)
        return m_source->start(handler);
    // Its notifiers and watchers live where it does: on the key thread, started there. Opening a
    // display or a few devices is quick; the main thread waits for it as it did when it did it.
    if (!m_keyContext) {
        m_keyThread.setObjectName(QStringLiteral("key-events"));
        m_keyContext = new QObject;
        m_keyContext->moveToThread(&m_keyThread);
        object->moveToThread(&m_keyThread);
        m_keyThread.start();
    }
    bool started = false;
    QMetaObject::invokeMethod(
        m_keyContext, [&] { started = m_source->start(handler); }, Qt::BlockingQueuedConnection);
    return started;
}

bool HotkeyMonitor::start()
{
    if (m_installed)
        return true;
    if (!m_source || !startSource()) {
        m_log.error(QStringLiteral("key source failed — input monitoring likely unavailable"));
        Log::hotkey().notice(QStringLiteral("key source FAILED — input monitoring likely unavailable"));
        return false;
    }
    m_installed = true;
    const TriggerMode mode = this->mode();
    m_log.notice(QStringLiteral("HotkeyMonitor started (mode=%1)").arg(rawValue(mode)));
    Log::hotkey().notice(QStringLiteral("event tap installed (mode=%1 key=%2)")
                             .arg(rawValue(mode), triggerKey().description()));
    reportIfUnavailable();
    return true;
}

bool HotkeyMonitor::canReport(const TriggerKey &key) const
{
    return m_source && m_source->canReport(keyCodeOf(key));
}

void HotkeyMonitor::reportIfUnavailable() const
{
    const TriggerKey key = triggerKey();
    if (!m_installed || m_source->canReport(keyCodeOf(key)))
        return;
    QString why = m_source->name() + QStringLiteral(" cannot see it");
    if (key.kind() == TriggerKey::Kind::fnGlobe)
        why += QStringLiteral(" (Fn is seen only where a keyboard reports it through evdev)");
    Log::hotkey().notice(QStringLiteral("dictation key %1 unavailable: %2").arg(key.description(), why));
}

bool HotkeyMonitor::isRecording() const
{
    // The coordinator may not have heard the last start or stop yet (its thread is busy): what
    // they ask for is what it will be doing. It drops the counter only after acting on one, so
    // once the counter reads zero the provider already tells the outcome.
    if (m_unheard.load() > 0)
        return m_postedRecording.load();
    return m_isRecordingProvider ? m_isRecordingProvider() : false;
}

bool HotkeyMonitor::isHeld(std::int64_t keyCode) const
{
    return std::any_of(m_held.begin(), m_held.end(), [keyCode](const auto &held) { return held.second == keyCode; });
}

void HotkeyMonitor::handle(const KeyEvent &event)
{
    // Our own synthetic keys (the paster's Ctrl+V, and the modifiers it lifts and puts back)
    // must neither count as typing nor look like the dictation key.
    if (event.fromOwnDevice)
        return;

    TriggerKey triggerKey;
    TriggerMode mode = TriggerMode::holdToTalk;
    {
        std::lock_guard lock(m_settingsLock);
        triggerKey = m_triggerKey;
        mode = m_mode;
    }
    const std::int64_t code = event.keyCode;
    const bool down = event.kind == KeyEvent::Kind::down;
    const bool modifier = KeyCode::isModifier(code);
    const std::int64_t dictationCode = keyCodeOf(triggerKey);
    const bool dictationKeyWasHeld = isHeld(dictationCode);
    // Alt doubles as the menu and window-switching modifier on this desktop.
    const bool chordable = mode == TriggerMode::holdToTalk && isOptionKey(triggerKey) && dictationKeyWasHeld;

    if (event.kind == KeyEvent::Kind::windowSwitch) {
        // The desktop's own Alt+Tab: the chord the Tab makes where it is seen.
        if (chordable)
            chord(event);
        return;
    }

    const std::pair key{event.deviceId, code};
    const bool repeat = down && m_held.count(key) > 0;
    if (down) {
        m_held.insert(key);
    } else if (m_held.erase(key) == 0) {
        // A release of a key that is not down (some input tools send it twice): not a second stop.
        return;
    }
    // A modifier only reports changes of its flag.
    if (modifier && repeat)
        return;

    const bool functionKey = triggerKey.kind() == TriggerKey::Kind::functionKey;
    if (down && !modifier && code != KeyCode::escape && !(functionKey && code == dictationCode))
        post(&HotkeyMonitor::onUserKeyActivity);

    std::optional<TriggerInput> input;
    if (down && code == KeyCode::escape) {
        input = TriggerInput::escape;
    } else if (functionKey) {
        if (code == dictationCode && !modifier) {
            if (!down)
                input = TriggerInput::release;
            else if (!repeat)
                input = TriggerInput::press;
        }
    } else if (code == dictationCode) {
        // The flag is set while either Option key (or Fn) is held, as on the keyboards the
        // stored codes come from: releasing one Option key while the other is held reads as a press.
        const bool flagSet = dictationCode == KeyCode::fnGlobe
            ? isHeld(KeyCode::fnGlobe)
            : isHeld(KeyCode::leftOption) || isHeld(KeyCode::rightOption);
        input = flagSet ? TriggerInput::press : TriggerInput::release;
        if (input == TriggerInput::press)
            m_chord = false;
    } else if (down && !repeat && chordable && code != KeyCode::leftOption && code != KeyCode::rightOption) {
        chord(event);
        return;
    }
    if (!input)
        return;

    const bool recording = isRecording();
    TriggerAction action = resolve(mode, *input, recording);
    if (*input == TriggerInput::release) {
        if (m_chord && action == TriggerAction::stop)
            action = TriggerAction::cancel;
        m_chord = false;
    }
    act(action, recording, event.time.value_or(std::chrono::steady_clock::now()));
}

void HotkeyMonitor::chord(const KeyEvent &event)
{
    if (!m_chord)
        Log::hotkey().notice(event.kind == KeyEvent::Kind::windowSwitch
                                 ? QStringLiteral("the desktop switched windows while the dictation key was held: a "
                                                  "shortcut")
                                 : QStringLiteral("another key went down while the dictation key was held: a chord"));
    m_chord = true;
    const bool recording = isRecording();
    act(resolve(mode(), TriggerInput::escape, recording), recording,
        event.time.value_or(std::chrono::steady_clock::now()));
}

void HotkeyMonitor::act(TriggerAction action, bool recording, std::chrono::steady_clock::time_point keyTime)
{
    if (action == TriggerAction::nothing)
        return;
    // What needs no main thread happens now: the microphone opens at the key-down, and the take's
    // audio ends at the key-up even while the coordinator is held.
    if (m_keyPath && action != TriggerAction::cancel)
        m_keyPath(action, keyTime);

    const QString state = QStringLiteral(" (recording=%1)").arg(boolText(recording));
    m_postedRecording = action == TriggerAction::start;
    ++m_unheard;
    // Dropped with the monitor, which then has nobody to tell.
    const auto heard = [this](auto emitSignal) {
        emitSignal();
        --m_unheard;
    };
    switch (action) {
    case TriggerAction::start:
        Log::hotkey().notice(QStringLiteral("action=startRecording") + state);
        postTo(this, [this, heard, keyTime] { heard([this, keyTime] { emit onStart(keyTime); }); });
        break;
    case TriggerAction::stop:
        Log::hotkey().notice(QStringLiteral("action=stopRecording") + state);
        postTo(this, [this, heard, keyTime] { heard([this, keyTime] { emit onStop(keyTime); }); });
        break;
    case TriggerAction::cancel:
        Log::hotkey().notice(QStringLiteral("action=cancel") + state);
        postTo(this, [this, heard] { heard([this] { emit onCancel(); }); });
        break;
    case TriggerAction::nothing:
        break;
    }
}

void HotkeyMonitor::post(void (HotkeyMonitor::*signal)())
{
    // Dropped when the monitor is gone by the time the event loop gets to it.
    postTo(this, [this, signal] { (this->*signal)(); });
}

} // namespace murvane
