#pragma once
// The live status the sidebar and the tray menu show: what dictation is doing now and which key
// starts it (or, while the key is not watched or the provider cannot work, what is missing), derived from the central state on
// every read. LiveCaptionModel is its observable
// form, announcing only real changes.

#include "Settings/TriggerKeyOption.h"
#include "Settings/TriggerMode.h"
#include "Support/RawEnum.h"

#include <QObject>
#include <QString>
#include <qqmlregistration.h>

#include <optional>

namespace murvane {

class AppState;

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::LiveCaptionDot.
// In QML its values are scoped: LiveCaptionDot.LiveCaptionDot.<value>.
namespace LiveCaptionDotEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(LiveCaptionDot)

// notWatched: no take can start, the dictation key is not watched. cannotTranscribe: a take would
// fail, the provider lacks a key or an account. checking: the keyring has not answered yet.
enum class LiveCaptionDot { ready, listening, transcribing, paused, notWatched, cannotTranscribe, checking };
Q_ENUM_NS(LiveCaptionDot)

constexpr auto rawValueTable(LiveCaptionDot)
{
    return std::array{
        RawCase{LiveCaptionDot::ready, "ready"},
        RawCase{LiveCaptionDot::listening, "listening"},
        RawCase{LiveCaptionDot::transcribing, "transcribing"},
        RawCase{LiveCaptionDot::paused, "paused"},
        RawCase{LiveCaptionDot::notWatched, "notWatched"},
        RawCase{LiveCaptionDot::cannotTranscribe, "cannotTranscribe"},
        RawCase{LiveCaptionDot::checking, "checking"},
    };
}

} // namespace LiveCaptionDotEnum

using LiveCaptionDotEnum::LiveCaptionDot;

struct LiveCaption {
    LiveCaptionDot dot = LiveCaptionDot::ready;
    QString statusLine;

    bool operator==(const LiveCaption &) const = default;
};

namespace TriggerLabel {
// The mode word, a blank, the key name: "hold left Alt", "tap Fn", "hold F5", "hold your key".
QString text(TriggerKeyOption option, const std::optional<QString> &customKeyLabel, TriggerMode mode);
} // namespace TriggerLabel

QString captionsTriggerLabel(const AppState &state);
LiveCaption captionsLiveCaption(const AppState &state);

class LiveCaptionModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveCaptionModel)
    Q_PROPERTY(murvane::LiveCaptionDotEnum::LiveCaptionDot dot READ dot NOTIFY captionChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY captionChanged)
    Q_PROPERTY(QString triggerLabel READ triggerLabel NOTIFY triggerLabelChanged)

public:
    explicit LiveCaptionModel(const AppState &state, QObject *parent = nullptr);

    LiveCaption caption() const { return m_caption; }
    LiveCaptionDot dot() const { return m_caption.dot; }
    QString statusLine() const { return m_caption.statusLine; }
    QString triggerLabel() const { return m_triggerLabel; }

signals:
    void captionChanged();
    void triggerLabelChanged();

private:
    void update();

    const AppState &m_state;
    LiveCaption m_caption;
    QString m_triggerLabel;
};

} // namespace murvane
