#pragma once
// A central state over a temporary home, built as the composition root builds it: an in-memory
// settings store, an in-memory keychain (or the one a test hands in), a fake login item, and the
// user's stores and lists over the data files in the home's data folder. The state is built on
// demand, so a test can prepare the settings and files first. Header-only: the state lives in
// murvane_app, which the shared test library does not link.

#include "App/AppState.h"
#include "App/Lists/CorrectionEventsModel.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "App/Lists/UserLists.h"
#include "Auth/AuthSession.h"
#include "History/HistoryStore.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/DataFiles.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "testlib/FakeLoginItem.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace murvane::test {

struct AppStateFixture {
    explicit AppStateFixture(std::shared_ptr<KeychainStore> keychainStore = std::make_shared<InMemoryKeychainStore>())
        : keychain(std::move(keychainStore))
    {
        Log::setSystemSink(log);
    }
    ~AppStateFixture() { drop(); }

    AppState &make()
    {
        lists = std::make_unique<UserLists>(DataFiles::in(folder()), [this] { return now; });
        auth = std::make_shared<AuthSession>(SupabaseConfig{preferences.supabaseURL(), preferences.supabasePublishableKey()},
                                             Keychain{keychain}, authClients, QString());
        state = std::make_unique<AppState>(preferences, launchToggle, auth, *lists);
        return *state;
    }

    // A new state over the same settings and files, as after a restart.
    AppState &remake()
    {
        drop();
        return make();
    }

    void drop()
    {
        state.reset();
        auth.reset();
        lists.reset();
    }

    QString folder() const { return home.dataHome() + QStringLiteral("/Murvane"); }
    QString path(const QString &name) const { return folder() + QLatin1Char('/') + name; }

    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QVERIFY(QDir().mkpath(folder()));
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempHome home;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    InMemorySettingsStore settings;
    Preferences preferences{settings};
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    LaunchAtLoginToggle launchToggle{loginItem};
    std::shared_ptr<KeychainStore> keychain;
    // The sign-in service's clients; none by default (a test that signs in points one at a fake).
    AuthSession::ClientFactory authClients = [](const SupabaseConfig &) { return nullptr; };
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

    std::unique_ptr<UserLists> lists;
    std::shared_ptr<AuthSession> auth;
    std::unique_ptr<AppState> state;
};

} // namespace murvane::test
