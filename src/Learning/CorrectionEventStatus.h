#pragma once
// What became of a recorded correction: waiting for review, made a replacement rule by the user,
// rejected by the user, or learned at once.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says
// murvane::CorrectionEventStatus or CorrectionEvent::Status.
namespace CorrectionEventStatusEnum {
Q_NAMESPACE

enum class CorrectionEventStatus { pending, accepted, dismissed, autoLearned };
Q_ENUM_NS(CorrectionEventStatus)

constexpr auto rawValueTable(CorrectionEventStatus)
{
    return std::array{
        RawCase{CorrectionEventStatus::pending, "pending"},
        RawCase{CorrectionEventStatus::accepted, "accepted"},
        RawCase{CorrectionEventStatus::dismissed, "dismissed"},
        RawCase{CorrectionEventStatus::autoLearned, "autoLearned"},
    };
}

} // namespace CorrectionEventStatusEnum

using CorrectionEventStatusEnum::CorrectionEventStatus;

} // namespace murvane
