/*
 * Turns each outcome the updater signals into a message box. A newer version gets a Download…
 * button that opens the feed's address; up to date and failure get only OK. makeBox builds every
 * box the same way and closes the one still open, so at most one shows at a time; m_box follows it
 * and turns null once the box is deleted.
 */
#include "Tray/UpdatePrompt.h"

#include "Support/AppInfo.h"
#include "Support/UserEnvironment.h"
#include "Update/Updater.h"

#include <QMessageBox>
#include <QPushButton>

namespace murvane {

UpdatePrompt::UpdatePrompt(Updater &updater, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    connect(&updater, &Updater::updateAvailable, this, [this, &updater](const QString &version, const QUrl &url) {
        QMessageBox *box = makeBox(QStringLiteral("A new version of Murvane is available."),
                                   QStringLiteral("Murvane %1 is available — you have %2.").arg(version, updater.currentVersion()));
        QPushButton *download = box->addButton(QStringLiteral("Download…"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(download);
        // The box is the context, so this connection goes with it. Download has AcceptRole, so a
        // click also closes the box.
        connect(download, &QPushButton::clicked, box, [url] { UserEnvironment::openUrl(url); });
        box->open();
    });
    connect(&updater, &Updater::upToDate, this, [this](const QString &currentVersion) {
        QMessageBox *box = makeBox(QStringLiteral("You're up to date!"),
                                   QStringLiteral("Murvane %1 is the newest version available.").arg(currentVersion));
        box->addButton(QMessageBox::Ok);
        box->open();
    });
    connect(&updater, &Updater::checkFailed, this, [this](const QString &message) {
        QMessageBox *box = makeBox(QStringLiteral("Update check failed"), message);
        box->setIcon(QMessageBox::Warning);
        box->addButton(QMessageBox::Ok);
        box->open();
    });
}

UpdatePrompt::~UpdatePrompt()
{
    // Closing also deletes the box, through WA_DeleteOnClose.
    if (m_box)
        m_box->close();
}

QMessageBox *UpdatePrompt::makeBox(const QString &text, const QString &informativeText)
{
    // A new outcome replaces the box of an earlier check.
    if (m_box)
        m_box->close();
    // If the window has gone, m_window is null and the box opens without a parent.
    auto *box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(AppInfo::name);
    box->setIcon(QMessageBox::Information);
    // Plain text, so a version or error message that came over the network shows as written and is
    // never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informativeText);
    m_box = box;
    return box;
}

} // namespace murvane
