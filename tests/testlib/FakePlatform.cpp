/*
 * Builds every fake as a shared object, so the test and the application reach the same instances.
 * It also wires the keyring's prompt to the fake desktop: when the prompt comes up it takes the
 * frontmost window and the keyboard, and when its window goes, the window frontmost before it is
 * activated again. backends() wraps each fake in a factory that returns it. The key source alone
 * is moved out, so only the first call to its factory yields it.
 */
#include "testlib/FakePlatform.h"

#include "Platform/SoundCueLoader.h"
#include "testlib/FakeKeySource.h"

namespace murvane::test {

namespace {

// No sound files in tests: every cue fails to load and the player stays silent.
class SilentCueLoader final : public SoundCueLoader {
public:
    Result<std::unique_ptr<SoundCue>, QString> load(const QString &) override
    {
        return Failure{QStringLiteral("no sounds in tests")};
    }
};

} // namespace

FakePlatform::FakePlatform()
    : logSink(std::make_shared<RecordingLogSink>())
    , keychain(std::make_shared<FakeKeyring>())
    , loginItem(std::make_shared<FakeLoginItem>())
    , deviceListing(std::make_shared<FakeAudioDeviceListing>())
    , captureSource(std::make_shared<FakeAudioCaptureSource>())
    , pasteboard(std::make_shared<FakePasteboard>())
    , keyPoster(std::make_shared<FakeKeyPoster>())
    , frontmostApplications(std::make_shared<FakeFrontmostApplicationSource>())
    , keyboardHolders(std::make_shared<FakeKeyboardHolders>(FakeKeyring::promptWindow()))
    , mouseMonitor(std::make_shared<FakeMouseMonitor>())
    , whisperEngine(std::make_shared<FakeWhisperEngineBackend>())
    , permissionChecker(std::make_shared<FakePermissionChecker>())
    , accessibilityBus(std::make_shared<FakeAccessibilityBus>())
    , focusedTextReader(std::make_shared<FakeFocusedTextReader>())
    , systemAppearance(std::make_shared<FakeSystemAppearance>())
    , m_keySource(std::make_unique<FakeKeySource>())
{
    // Taken before backends() moves m_keySource out, so the test keeps a handle to the source.
    keySource = m_keySource.get();
    // The keyring's prompt takes the focus and grabs the keyboard while it is up; once its window
    // goes, the focus goes back to the window it took it from.
    auto before = std::make_shared<std::optional<RunningApplication>>();
    // Weak pointers make the hooks do nothing once the fakes are gone, rather than keeping them
    // alive.
    keyboardHolders->onPromptGone = [front = std::weak_ptr(frontmostApplications), before] {
        const auto source = front.lock();
        // Focus is restored only while the prompt is still frontmost; if the test activated
        // another window meanwhile, that window stays.
        if (!source || source->frontmost != FakeKeyring::promptWindow())
            return;
        // For example, with an editor frontmost when the prompt rose, the editor is activated
        // again; with nothing frontmost then, frontmost is cleared.
        if (*before)
            source->activate(**before);
        else
            source->frontmost.reset();
    };
    keychain->setPromptFocus([front = std::weak_ptr(frontmostApplications),
                              holders = std::weak_ptr(keyboardHolders), before](bool up) {
        const auto source = front.lock();
        const auto keyboard = holders.lock();
        if (!source || !keyboard)
            return;
        if (up) {
            *before = source->frontmost;
            source->activate(FakeKeyring::promptWindow());
            keyboard->promptUp();
        } else {
            // The prompt going down means it was answered: its window leaves now or, with
            // promptLingers, at promptGoes, and only then does onPromptGone restore the focus.
            keyboard->promptAnswered();
        }
    });
}

PlatformBackends FakePlatform::backends()
{
    PlatformBackends backends;
    backends.systemLogSink = [sink = logSink] { return sink; };
    backends.keychainStore = [store = keychain] { return store; };
    backends.keyringWatch = [store = keychain] { return store->watch(); };
    backends.loginItem = [item = loginItem] { return item; };
    // The factory is called once, by the root; the monitor takes ownership.
    auto keySource = std::make_shared<std::unique_ptr<FakeKeySource>>(std::move(m_keySource));
    backends.keyEventSource = [keySource]() -> std::unique_ptr<KeyEventSource> { return std::move(*keySource); };
    backends.audioDeviceListing = [listing = deviceListing] { return listing; };
    backends.audioCaptureSource = [source = captureSource] { return source; };
    backends.soundCueLoader = [] { return std::make_shared<SilentCueLoader>(); };
    backends.pasteboard = [board = pasteboard] { return board; };
    backends.pasteKeyPoster = [poster = keyPoster] { return poster; };
    backends.frontmostApplications = [source = frontmostApplications] { return source; };
    backends.keyboardHolders = [holders = keyboardHolders] { return holders; };
    backends.mouseMonitor = [monitor = mouseMonitor] { return monitor; };
    backends.whisperEngine = [engine = whisperEngine] { return engine; };
    backends.permissionChecker = [checker = permissionChecker] { return checker; };
    backends.accessibilityBus = [bus = accessibilityBus] { return bus; };
    backends.focusedTextReader = [reader = focusedTextReader] { return reader; };
    backends.systemAppearance = [appearance = systemAppearance] { return appearance; };
    return backends;
}

} // namespace murvane::test
