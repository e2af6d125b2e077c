#pragma once
// Whether an item's window can be seen: shown, not minimized, exposed (a window the desktop has
// unmapped, on another workspace say, is not) and not covered whole by other windows (the
// WindowCoverage property, where the desktop tells it). Read in QML as an attached property,
// `someItem.OnScreen.shown` (the item's own visibility is the view's to add); what moves only for
// the eye runs while it holds, so nothing out of sight costs wake-ups. Attached to an object
// that is not an item, it follows the nearest item among its parents.

#include <QObject>
#include <QPointer>
#include <qqmlregistration.h>

class QQuickItem;
class QWindow;

namespace murvane {

class OnScreen final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(OnScreen)
    QML_UNCREATABLE("OnScreen is read as an attached property")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit OnScreen(QObject *attachee);

    static OnScreen *qmlAttachedProperties(QObject *object) { return new OnScreen(object); }
    // The rule, for a window on its own.
    static bool isShown(const QWindow *window);

    bool shown() const { return m_shown; }

signals:
    void shownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWindow *window);
    void update();

    QPointer<QWindow> m_window;
    bool m_shown = false;
};

} // namespace murvane
