#pragma once
// ICU regular expressions over QString. User rules and spoken-form rewrites use ICU's
// semantics (Unicode word boundaries and case folding), so Hindi and accented text match as well.
// A compiled regex is immutable and may be shared by threads; each call makes its own matcher.
// Every scan has a budget of matching steps that grows with the text's length, so a pattern that
// backtracks without bound on some input gives up instead of stalling its caller.

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace murvane {

class IcuRegex final {
public:
    enum class Option {
        caseInsensitive = 0x1,
        multiline = 0x2, // ^ and $ at line ends
        dotAll = 0x4,    // . matches line breaks
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Match {
        qsizetype start = 0;  // UTF-16 offset of the whole match
        qsizetype length = 0;
        // groups[0] is the whole match; a group that did not take part is "" and its start -1.
        QStringList groups;
        QList<qsizetype> groupStarts;

        QString group(int index) const { return index < groups.size() ? groups[index] : QString(); }
    };

    // Nothing when the pattern does not compile.
    [[nodiscard]] static std::optional<IcuRegex> compile(const QString &pattern, Options options = {});

    // The phrase as a pattern that matches it literally.
    [[nodiscard]] static QString escaped(const QString &literal);

    bool contains(const QString &text) const;
    std::optional<Match> firstMatch(const QString &text) const;
    // Non-overlapping matches, left to right; those found before the budget ran out.
    QList<Match> allMatches(const QString &text) const;

    // Every match replaced by `replacement`, inserted as written ("$1" and "\" stay literal).
    QString replaceAll(const QString &text, const QString &replacement) const;

    // Every match replaced by what `transform` returns; nothing leaves that match as it is.
    // A scan that runs out of its budget leaves the whole text as it is, with a log line.
    using Transform = std::function<std::optional<QString>(const Match &)>;
    QString replacing(const QString &text, const Transform &transform) const;

    // A stretch [start, end) of a text.
    struct Region {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    // As above, with matches sought only within `regions` (in order, not overlapping). Look-arounds
    // and word boundaries still see the text around a region, so a match that lies inside one is
    // found exactly as a scan of the whole text would find it. The rewritten text goes into
    // `result`, whose buffer is reused; false, and `result` of no use, when the text stays as it is.
    bool replacing(const QString &text, const QList<Region> &regions, const Transform &transform,
                   QString &result) const;

    const QString &pattern() const { return m_pattern; }

private:
    IcuRegex(QString pattern, std::shared_ptr<const icu::RegexPattern> compiled);
    // False when the scan ran out of its budget.
    bool collectMatches(const QString &text, const QList<Region> *regions, QList<Match> &matches) const;

    QString m_pattern;
    std::shared_ptr<const icu::RegexPattern> m_compiled;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IcuRegex::Options)

} // namespace murvane
