/*
 * Checks the router's selection. It starts at home and emits selectionChanged only when the value
 * really changes. It accepts section names only in their exact raw spelling.
 */
#include "MainWindow/MainWindowRouter.h"
#include "Settings/AppAppearance.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

class MainWindowRouterTest : public QObject {
    Q_OBJECT

private slots:
    void notifiesOnlyOnChange()
    {
        MainWindowRouter router;
        QCOMPARE(router.selection(), SidebarSection::home);
        QSignalSpy changed(&router, &MainWindowRouter::selectionChanged);
        router.setSelection(SidebarSection::settings);
        // Setting the section already selected emits nothing, so the count stays at one.
        router.setSelection(SidebarSection::settings);
        QCOMPARE(changed.count(), 1);
        router.setSelection(SidebarSection::home);
        QCOMPARE(changed.count(), 2);
    }

    void sectionNamesAreExact()
    {
        MainWindowRouter router;
        // A capitalised name matches no section, so the selection stays at home.
        router.setSelectionName(QStringLiteral("Settings"));
        QCOMPARE(router.selection(), SidebarSection::home);
        router.setSelectionName(QStringLiteral("dictionary"));
        QCOMPARE(router.selectionName(), QStringLiteral("dictionary"));
        QCOMPARE(fromRawValue<SidebarSection>(u"Settings"), std::nullopt);
        QCOMPARE(fromRawValue<AppAppearance>(u"Dark"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(MainWindowRouterTest)
#include "MainWindowRouterTest.moc"
