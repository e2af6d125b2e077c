#pragma once
// A central state over a temporary home: an in-memory settings store, an in-memory keychain, a
// fake login item and fake overlay windows; the data files in the home's data folder. The state
// is built on demand, so a test can prepare the settings and files first. Header-only: the state
// lives in murvane_app, which the shared test library does not link.

#include "App/AppState.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "testlib/FakeLoginItem.h"
#include "testlib/FakeOverlaySurface.h"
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
    AppStateFixture() { Log::setSystemSink(log); }

    AppState &make()
    {
        using namespace std::chrono_literals;
        AppState::Services services;
        services.authClients = [](const SupabaseConfig &) { return nullptr; };
        services.overlaySurfaces = overlaySurfaces.factory();
        services.overlayHideDelays = {50ms, 50ms, 50ms};
        services.clock = [this] { return now; };
        state = std::make_unique<AppState>(preferences, Keychain{keychain}, launchToggle,
                                           AppState::DataFiles::in(folder()), std::move(services));
        return *state;
    }

    // A new state over the same settings and files, as after a restart.
    AppState &remake()
    {
        state.reset();
        return make();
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
    std::shared_ptr<InMemoryKeychainStore> keychain = std::make_shared<InMemoryKeychainStore>();
    FakeOverlaySurfaces overlaySurfaces;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    std::unique_ptr<AppState> state;
};

} // namespace murvane::test
