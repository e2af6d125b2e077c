#pragma once
// Waiting in a benchmark while the main loop keeps running, so the views and
// timers under measurement do their work.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace murvane::bench {

inline void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Spins until `done` holds; false after `timeoutMs` without it.
template <typename Done> bool spinUntil(Done done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    spin(1);
  }
  return true;
}

} // namespace murvane::bench
