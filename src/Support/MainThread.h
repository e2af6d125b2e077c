#pragma once
// Hops work back to the thread of a QObject (the main thread for models). The call is dropped
// when the context object is gone by the time the event loop runs it.

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace murvane {

template <typename F>
void postTo(QObject *context, F &&work)
{
    QMetaObject::invokeMethod(context, std::forward<F>(work), Qt::QueuedConnection);
}

} // namespace murvane
