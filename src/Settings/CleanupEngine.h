#pragma once
// Which model service cleans a take, and where its chat-completions endpoint is.

#include "Support/RawEnum.h"

#include <QObject>
#include <QUrl>

#include <optional>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::CleanupEngine.
namespace CleanupEngineEnum {
Q_NAMESPACE

enum class CleanupEngine { grok, groq, apple };
Q_ENUM_NS(CleanupEngine)

constexpr auto rawValueTable(CleanupEngine)
{
    return std::array{
        RawCase{CleanupEngine::grok, "grok"},
        RawCase{CleanupEngine::groq, "groq"},
        RawCase{CleanupEngine::apple, "apple"},
    };
}

} // namespace CleanupEngineEnum

using CleanupEngineEnum::CleanupEngine;

// The built-in chat-completions URL of a hosted engine; none for the on-device one.
std::optional<QUrl> endpoint(CleanupEngine engine);

} // namespace murvane
