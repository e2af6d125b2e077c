#include "Support/IcuRegex.h"
#include "Support/Log.h"

#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QTest>

#include <memory>

using namespace murvane;

class IcuRegexTest : public QObject {
    Q_OBJECT

private slots:
    // Backtracking that grows exponentially with the input stops at the step budget: the text
    // stays as it is and one log line says so, without the text.
    void runawayPatternGivesUp()
    {
        const test::TempHome home; // the log file goes there
        auto log = std::make_shared<test::RecordingLogSink>();
        Log::setSystemSink(log);
        const auto regex = IcuRegex::compile(QStringLiteral("(a|aa)+c"));
        QVERIFY(regex);
        const QString text = QString("secret ") + QString("a").repeated(60) + "b";

        QCOMPARE(regex->replaceAll(text, "x"), text);
        QVERIFY(regex->allMatches(text).isEmpty());
        Log::setSystemSink(nullptr);

        const auto entries = log->entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().message,
                 QStringLiteral("A text pattern ran out of time on 68 characters; the text is left as it is"));
    }
};

QTEST_GUILESS_MAIN(IcuRegexTest)
#include "IcuRegexTest.moc"
