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
    notJson,     // the bytes do not parse as JSON, not even member by member
    notAnObject, // the top level is an array or a scalar
};

namespace RuleFile {

// A larger file is not read (and never replaced).
inline constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

struct Decoded {
    RuleMap rules;
    // Members left out: a value that is not a string, a blank phrase, or a member that does not
    // parse on its own. One bad member costs only that rule.
    qsizetype leftOut = 0;
    // The file is cut short or has bytes after its object (counted in leftOut as one member).
    bool cutShort = false;
};

[[nodiscard]] Result<Decoded, RuleFileError> decode(const QByteArray &data);

// Why some members were left out, as the end of a sentence that begins with the file's name.
[[nodiscard]] QString describeLeftOut(qsizetype leftOut);

// What a cut-short file costs when rules are in force, as the end of a sentence that begins with
// the file's name.
[[nodiscard]] QString describeCutShort();

// Why a file was refused, as the end of a sentence that begins with the file's name.
[[nodiscard]] QString describe(RuleFileError error);

// Pretty-printed, names in sorted order.
[[nodiscard]] QByteArray encode(const RuleMap &rules);

} // namespace RuleFile

} // namespace murvane
