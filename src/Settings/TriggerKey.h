#pragma once
// The physical key that starts and stops a dictation, and its stored keyed-JSON form.

#include "Support/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace murvane {

class TriggerKey final {
public:
    enum class Kind { rightOption, leftOption, fnGlobe, functionKey };

    // The default key, left Option; a QVariant needs a default to hold a TriggerKey property.
    TriggerKey() : TriggerKey(Kind::leftOption, 0) {}

    static TriggerKey rightOption() { return TriggerKey(Kind::rightOption, 0); }
    static TriggerKey leftOption() { return TriggerKey(Kind::leftOption, 0); }
    static TriggerKey fnGlobe() { return TriggerKey(Kind::fnGlobe, 0); }
    static TriggerKey functionKey(std::int64_t keyCode) { return TriggerKey(Kind::functionKey, keyCode); }

    Kind kind() const { return m_kind; }
    // Only meaningful for functionKey.
    std::int64_t keyCode() const { return m_keyCode; }

    // The case name, with the payload for a function key: "leftOption", "functionKey(keyCode: 96)".
    QString description() const;

    // Compact JSON: {"leftOption":{}} or {"functionKey":{"keyCode":96}}.
    QByteArray toJson() const;
    // Exactly one recognised member is required; the error text says why decoding failed.
    [[nodiscard]] static Result<TriggerKey, QString> fromJson(const QByteArray &json);

    bool operator==(const TriggerKey &other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::functionKey || m_keyCode == other.m_keyCode);
    }

private:
    TriggerKey(Kind kind, std::int64_t keyCode) : m_kind(kind), m_keyCode(keyCode) {}

    Kind m_kind;
    std::int64_t m_keyCode;
};

} // namespace murvane
