#include "Theme/ControlAccessibility.h"

#include <QAccessible>
#include <QQuickItem>
#include <private/qaccessiblequickitem_p.h>
#include <private/qquickaccessibleattached_p.h>
#include <private/qquickitem_p.h>

namespace murvane::ControlAccessibility {

namespace {

class QuickItemWithEnabledState final : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        // isEnabled() is the effective state: a control inside a disabled container is disabled too.
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        QString text = QAccessibleQuickItem::text(type);
        // Qt Quick names a password field by nothing, so a screen reader hears only "password
        // text": it gets the name it was given, or its placeholder. Its value stays unread.
        if (type == QAccessible::Name && text.isEmpty() && QAccessibleQuickItem::state().passwordEdit) {
            text = QQuickAccessibleAttached::property(object(), "name").toString();
            if (text.isEmpty())
                text = QAccessibleQuickItem::text(QAccessible::Description);
        }
        return text;
    }
};

// Qt Quick answers for the class name "QQuickItem", after any factory of a more derived class (a
// page, a window) has had its turn; being installed later, this one is asked first at that level.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new QuickItemWithEnabledState(item);
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

} // namespace murvane::ControlAccessibility
