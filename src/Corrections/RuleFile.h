#pragma once
// The rule file shared by replacements ("corrections.json") and shortcuts ("snippets.json"):
// one JSON object whose members map a phrase to the text that takes its place.

#include "Support/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace murvane {

// Phrase → text. Phrases are compared exactly ("Teh" and "teh" are two rules).
using RuleMap = QMap<QString, QString>;

enum class RuleFileError {
    notJson,        // the bytes do not parse as JSON
    notAnObject,    // the top level is an array or a scalar
    valueNotString, // some member's value is a number, null, array or object
};

namespace RuleFile {

// A larger file is not read (and never replaced).
inline constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

// Any member whose value is not a string rejects the whole file.
[[nodiscard]] Result<RuleMap, RuleFileError> decode(const QByteArray &data);

// Why a file was refused, as the end of a sentence that begins with the file's name.
[[nodiscard]] QString describe(RuleFileError error);

// Pretty-printed, names in sorted order.
[[nodiscard]] QByteArray encode(const RuleMap &rules);

} // namespace RuleFile

} // namespace murvane
