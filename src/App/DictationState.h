#pragma once
// Where the current take is: what the overlay, the tray and the home page show. An error carries
// the message the user sees.

#include <QObject>
#include <QString>
#include <qqmlregistration.h>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says
// murvane::DictationStateKind.
// In QML its values are scoped: DictationState.DictationStateKind.<value>.
namespace DictationStateEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DictationState)

enum class DictationStateKind { idle, recording, processing, success, noSpeech, error };
Q_ENUM_NS(DictationStateKind)

} // namespace DictationStateEnum

using DictationStateEnum::DictationStateKind;

struct DictationState {
    DictationStateKind kind = DictationStateKind::idle;
    QString message; // only an error has one

    static DictationState idle() { return {DictationStateKind::idle, {}}; }
    static DictationState recording() { return {DictationStateKind::recording, {}}; }
    static DictationState processing() { return {DictationStateKind::processing, {}}; }
    static DictationState success() { return {DictationStateKind::success, {}}; }
    static DictationState noSpeech() { return {DictationStateKind::noSpeech, {}}; }
    static DictationState error(QString message) { return {DictationStateKind::error, std::move(message)}; }

    bool operator==(const DictationState &other) const
    {
        return kind == other.kind && (kind != DictationStateKind::error || message == other.message);
    }
};

} // namespace murvane
