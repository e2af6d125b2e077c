// The dictionary page and the running app together: a rule added or removed on the page applies
// from the very next take, and a rule file changed by another program shows on the page.

#include "Application/AppRoot.h"
#include "Corrections/CorrectionsStore.h"
#include "MainWindow/DictionaryPageModel.h"
#include "testlib/DictationRig.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

constexpr double loud = 0.1;

QStringList primaries(const DictionaryPageModel &page)
{
    QStringList found;
    for (const DictionaryCard &card : page.terms()->cards())
        found << card.primary;
    return found;
}

} // namespace

class DictionaryDictationTest : public QObject {
    Q_OBJECT

    // One batch take whose transcript is `heard`; what was pasted, without the space that joins it
    // to the take before.
    static QString dictate(DictationRig &rig, const QByteArray &heard)
    {
        rig.reply("/openai/v1/audio/transcriptions", ScriptedReply::json("{\"text\":\"" + heard + "\"}"));
        const qsizetype before = rig.pasted.size();
        if (!rig.pressKey())
            return QStringLiteral("<no take>");
        rig.speak(1.0, loud);
        rig.releaseKey();
        if (!QTest::qWaitFor([&] { return rig.pasted.size() > before; }, 15000))
            return QStringLiteral("<nothing pasted>");
        QTest::qWaitFor([&] { return rig.state().state().kind == DictationStateKind::idle; }, 5000);
        return rig.pasted.last().trimmed();
    }

private slots:
    void ruleAddedOnThePageAppliesToTheNextTake()
    {
        DictationRig rig;
        rig.make();
        rig.state().preferences().setSttProvider(STTProvider::groqTurbo);
        DictionaryPageModel page(rig.state());
        page.setTab(DictionaryTab::replacements);

        QVERIFY(page.add("scalpel", "Scalper"));
        QCOMPARE(dictate(rig, "the scalpel is sharp"), QStringLiteral("the Scalper is sharp"));

        page.remove(0);
        QCOMPARE(dictate(rig, "the scalpel is sharp"), QStringLiteral("the scalpel is sharp"));
        page.undo();
        QCOMPARE(dictate(rig, "a scalpel"), QStringLiteral("a Scalper"));
    }

    void ruleFileChangedOutsideShowsOnThePage()
    {
        DictationRig rig;
        AppRoot &root = rig.make();
        DictionaryPageModel page(rig.state());
        page.setTab(DictionaryTab::shortcuts);
        QVERIFY(page.add("brb", "be right back"));

        // Another program rewrites the file, atomically, as editors do.
        const QString path = root.dataFiles().snippets;
        QFile next(path + QStringLiteral(".new"));
        QVERIFY(next.open(QIODevice::WriteOnly));
        next.write(R"({"brb": "be right back", "ty": "thank you"})");
        next.close();
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(next.fileName(), path));

        QTRY_COMPARE_WITH_TIMEOUT(primaries(page), (QStringList{"brb", "ty"}), 5000);
        QCOMPARE(root.shortcuts().rows().size(), 2);
    }
};

QTEST_MAIN(DictionaryDictationTest)
#include "DictionaryDictationTest.moc"
