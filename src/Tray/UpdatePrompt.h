#pragma once
// Tells the user how a "Check for Updates…" ended: a newer version with a way to download it,
// up to date, or the reason the check failed. Small non-modal boxes, one at a time.

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace murvane {

class Updater;

class UpdatePrompt final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdatePrompt)

public:
    // The boxes open over `window` when given.
    explicit UpdatePrompt(Updater &updater, QWidget *window = nullptr, QObject *parent = nullptr);
    ~UpdatePrompt() override;

private:
    QMessageBox *makeBox(const QString &text, const QString &informativeText);

    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_box;
};

} // namespace murvane
