/*
 * Table-driven tests of WelcomeForm's static rules: rules_data lists e-mail and password pairs
 * with the expected canSubmit and canRequestReset results, and rules checks every row.
 * providerOrder fixes the order of the sign-in providers.
 */
#include "Auth/WelcomeForm.h"

#include <QTest>

using namespace murvane;

class WelcomeFormTest : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void providerOrder();
};

void WelcomeFormTest::rules_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("canSubmit");
    QTest::addColumn<bool>("canRequestReset");
    // Taken together, the rows show that the e-mail is trimmed of blanks and line breaks and needs
    // both an @ and a dot, a dot before the @ being enough. The password needs eight characters,
    // spaces included. canRequestReset looks only at the e-mail.
    QTest::newRow("well shaped") << "a@b.c" << "12345678" << true << true;
    QTest::newRow("empty e-mail") << "" << "12345678" << false << false;
    QTest::newRow("blank e-mail") << " \n\t" << "12345678" << false << false;
    QTest::newRow("no dot") << "a@b" << "12345678" << false << false;
    QTest::newRow("no at") << "a.b" << "12345678" << false << false;
    QTest::newRow("dot before the at") << "a.b@c" << "12345678" << true << true;
    QTest::newRow("blanks and line breaks around") << "  a@b.c\n" << "12345678" << true << true;
    QTest::newRow("7 characters") << "a@b.c" << "1234567" << false << true;
    QTest::newRow("8 spaces") << "a@b.c" << "        " << true << true;
    QTest::newRow("empty password") << "a@b.c" << "" << false << true;
    // A family emoji of seven code points is one character: 7 in all.
    QTest::newRow("emoji counts once") << "a@b.c" << QString::fromUtf8("123456\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")
                                       << false << true;
    // The last two code points form one character, so this is seven plus one, eight, which meets
    // the minimum.
    QTest::newRow("emoji makes eight") << "a@b.c" << QString::fromUtf8("1234567\U0001F44D\U0001F3FD") << true << true;
}

void WelcomeFormTest::rules()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, canSubmit);
    QFETCH(bool, canRequestReset);
    QCOMPARE(WelcomeForm::canSubmit(email, password), canSubmit);
    QCOMPARE(WelcomeForm::canRequestReset(email), canRequestReset);
}

void WelcomeFormTest::providerOrder()
{
    QCOMPARE(WelcomeForm::oauthProviders, (QList<OAuthProvider>{OAuthProvider::google, OAuthProvider::apple}));
    // The first provider's raw string value is also fixed, not just its enum position.
    QCOMPARE(rawValue(WelcomeForm::oauthProviders.first()), QStringLiteral("google"));
}

QTEST_GUILESS_MAIN(WelcomeFormTest)
#include "WelcomeFormTest.moc"
