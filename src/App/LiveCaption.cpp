/*
 * Derives the status caption and the trigger label from AppState on each call. LiveCaptionModel
 * caches both, recomputes them on any AppState or preference signal that feeds them, and emits
 * only when a value differs. captionsLiveCaption decides in a fixed order: pause, then an active
 * take, then provider readiness where the key is watched, then the key watch, and only then Ready.
 */
#include "App/LiveCaption.h"

#include "App/AppState.h"
#include "Hotkey/FunctionKeyCatalog.h"
#include "Settings/Preferences.h"

namespace murvane {

namespace TriggerLabel {

QString text(TriggerKeyOption option, const std::optional<QString> &customKeyLabel, TriggerMode mode)
{
    // Any mode other than tapToggle reads as hold.
    const QString word = mode == TriggerMode::tapToggle ? QStringLiteral("tap") : QStringLiteral("hold");
    QString key;
    switch (option) {
    case TriggerKeyOption::fn:
        key = QStringLiteral("Fn");
        break;
    // The Option keys of the stored settings are the Alt keys here.
    case TriggerKeyOption::rightOption:
        key = QStringLiteral("right Alt");
        break;
    case TriggerKeyOption::leftOption:
        key = QStringLiteral("left Alt");
        break;
    case TriggerKeyOption::custom:
        // A custom key with no catalog label gives, for example, "hold your key".
        key = customKeyLabel.value_or(QStringLiteral("your key"));
        break;
    }
    return word + QLatin1Char(' ') + key;
}

} // namespace TriggerLabel

QString captionsTriggerLabel(const AppState &state)
{
    const TriggerKeyOption option = state.triggerKeyOption();
    // The catalog is consulted only for a custom key; every other option passes no label.
    const std::optional<QString> customLabel =
        option == TriggerKeyOption::custom ? FunctionKeyCatalog::label(state.customTriggerKeyCode()) : std::nullopt;
    return TriggerLabel::text(option, customLabel, state.preferences().triggerMode());
}

LiveCaption captionsLiveCaption(const AppState &state)
{
    // Pause is checked before the take state, so a paused app shows Paused even while recording.
    if (state.isPaused())
        return {LiveCaptionDot::paused, QStringLiteral("Paused")};
    switch (state.stateKind()) {
    case DictationStateKind::recording:
        return {LiveCaptionDot::listening, QStringLiteral("Listening…")};
    case DictationStateKind::processing:
        return {LiveCaptionDot::transcribing, QStringLiteral("Transcribing…")};
    // States outside an active take fall through to the readiness and key-watch checks.
    case DictationStateKind::idle:
    case DictationStateKind::success:
    case DictationStateKind::noSpeech:
    case DictationStateKind::error:
        break;
    }
    // An error's message reaches the user through the overlay and the home page, not here.
    // What the provider lacks comes first: "Ready" only where a take can work.
    const ProviderReadiness &readiness = state.providerReadiness();
    // Readiness is checked only when a key press can start a take; otherwise the caption reports
    // the key watch instead.
    const bool keyWatched = state.keyWatch() == KeyWatch::everywhere || state.keyWatch() == KeyWatch::x11WindowsOnly;
    // Checking is tested before not-ready, so a pending keyring answer shows the checking dot.
    if (keyWatched && readiness.checking())
        return {LiveCaptionDot::checking, readiness.statusDetail()};
    if (keyWatched && !readiness.ready())
        return {LiveCaptionDot::cannotTranscribe, QStringLiteral("Can't transcribe · ") + readiness.statusDetail()};
    switch (state.keyWatch()) {
    // Only everywhere falls through to the plain Ready line below.
    case KeyWatch::everywhere:
        break;
    case KeyWatch::x11WindowsOnly:
        return {LiveCaptionDot::ready, QStringLiteral("Ready in X11 windows · ") + captionsTriggerLabel(state)};
    case KeyWatch::needsInputMonitoring:
        return {LiveCaptionDot::notWatched, QStringLiteral("Key not watched · allow Input Monitoring")};
    case KeyWatch::failed:
        return {LiveCaptionDot::notWatched, QStringLiteral("Key not watched · the log file says why")};
    }
    // An empty cleanup status adds nothing; otherwise it follows another separator, as in "Ready ·
    // hold Fn · " plus the status.
    const QString cleanup = readiness.cleanupStatus();
    return {LiveCaptionDot::ready, QStringLiteral("Ready · ") + captionsTriggerLabel(state)
                                       + (cleanup.isEmpty() ? QString() : QStringLiteral(" · ") + cleanup)};
}

LiveCaptionModel::LiveCaptionModel(const AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_caption(captionsLiveCaption(state))
    , m_triggerLabel(captionsTriggerLabel(state))
{
    // Each AppState signal that feeds either function triggers update. The trigger mode lives in
    // Preferences, so it is connected separately.
    for (auto signal : {&AppState::stateChanged, &AppState::isPausedChanged, &AppState::keyWatchChanged,
                        &AppState::triggerKeyOptionChanged, &AppState::customTriggerKeyCodeChanged,
                        &AppState::providerReadinessChanged})
        connect(&state, signal, this, &LiveCaptionModel::update);
    connect(&state.preferences(), &Preferences::triggerModeChanged, this, &LiveCaptionModel::update);
}

void LiveCaptionModel::update()
{
    const QString label = captionsTriggerLabel(m_state);
    const LiveCaption caption = captionsLiveCaption(m_state);
    if (label != m_triggerLabel) {
        m_triggerLabel = label;
        emit triggerLabelChanged();
    }
    // Caption and label are compared separately, so a label change alone does not announce a
    // caption change.
    if (!(caption == m_caption)) {
        m_caption = caption;
        emit captionChanged();
    }
}

} // namespace murvane
