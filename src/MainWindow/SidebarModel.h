#pragma once
// The sidebar's rules: the four navigation rows and which one is highlighted, what a click on a
// row does, the appearance switch, the status card's word, dot and hint, and the account row's
// name and accessible label. It changes only the router's section, the window's account-pane flag
// and the stored appearance.

#include "App/KeyWatch.h"
#include "Settings/SidebarSection.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <qqmlregistration.h>

#include <optional>

namespace murvane {

class AppState;
class LiveCaptionModel;
class MainWindowRouter;
class MainWindowShell;

class SidebarModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's shell")
    Q_DISABLE_COPY_MOVE(SidebarModel)
    // [{section, title, symbol}] for home, history, dictionary and settings.
    Q_PROPERTY(QVariantList items READ items CONSTANT)
    // The highlighted row's section; empty when none is (account page, welcome).
    Q_PROPERTY(QString selectedRow READ selectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(bool accountSelected READ accountSelected NOTIFY accountSelectedChanged)
    // The window's effective appearance (the desktop's or the stored choice).
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(QString appearanceSymbol READ appearanceSymbol NOTIFY darkChanged)
    Q_PROPERTY(QString appearanceLabel READ appearanceLabel NOTIFY darkChanged)
    // "ready", "listening", "transcribing", "paused", "notWatched" or "cannotTranscribe".
    Q_PROPERTY(QString dot READ dot NOTIFY statusChanged)
    Q_PROPERTY(QString statusWord READ statusWord NOTIFY statusChanged)
    Q_PROPERTY(bool dotBlinks READ dotBlinks NOTIFY statusChanged)
    // The theme colour the dot is drawn in: "good" (ready), "bad" (listening) or "muted".
    Q_PROPERTY(QString dotTone READ dotTone NOTIFY statusChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    // "Keyring locked" while the stored session is in a locked keyring.
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    // The line under the account's name: "Signed in", or "Signed in until quit" for a session the
    // keyring did not save.
    Q_PROPERTY(QString accountStatus READ accountStatus NOTIFY accountChanged)
    Q_PROPERTY(QString accountAccessibleName READ accountAccessibleName NOTIFY accountChanged)

public:
    SidebarModel(AppState &state, MainWindowRouter &router, MainWindowShell &shell, QObject *parent = nullptr);
    ~SidebarModel() override;

    static QVariantList items();
    static QString statusWordFor(const QString &dot);
    static QString dotToneFor(const QString &dot);
    // How to start a take, or while the key is not watched what is missing.
    static QString hintFor(const QString &triggerLabel, KeyWatch watch = KeyWatch::everywhere);
    // The part of the address before its first non-empty "@" piece; "Not signed in" without one.
    static QString accountNameFor(const std::optional<QString> &email);

    QString selectedRow() const { return m_selectedRow; }
    bool accountSelected() const;
    bool dark() const;
    QString appearanceSymbol() const;
    QString appearanceLabel() const;
    QString dot() const;
    QString statusWord() const { return statusWordFor(dot()); }
    bool dotBlinks() const { return dot() == QLatin1String("listening"); }
    QString dotTone() const { return dotToneFor(dot()); }
    QString hint() const { return m_hint; }
    QString accountName() const;
    bool signedIn() const;
    QString accountStatus() const;
    QString accountAccessibleName() const;

    // A click on a navigation row: closes the account page, then selects the section if it is not
    // the one shown (so observers of the selection hear only real changes).
    Q_INVOKABLE void clickRow(const QString &section);
    Q_INVOKABLE void clickAccount();
    // Stores light while dark and dark otherwise; never "system".
    Q_INVOKABLE void toggleAppearance();
    // The sidebar's Quit button.
    Q_INVOKABLE void quit();

signals:
    void selectedRowChanged();
    void accountSelectedChanged();
    void darkChanged();
    void statusChanged();
    void hintChanged();
    void accountChanged();

private:
    void updateSelectedRow();
    // Announces the hint only when it changed.
    void updateHint();

    AppState &m_state;
    MainWindowRouter &m_router;
    MainWindowShell &m_shell;
    LiveCaptionModel *m_caption;
    QString m_selectedRow;
    QString m_hint;
};

} // namespace murvane
