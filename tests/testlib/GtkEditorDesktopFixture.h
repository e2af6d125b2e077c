#pragma once
// The base of the tests that type into a real GTK editor: for the whole test object, the check
// that it runs as the real X11 application the app is, then the editor's desktop (GtkEditorDesktop)
// started, and torn down after the last test function. A test class derives from it; an
// initTestCase() of its own calls this one before it starts anything on the desktop (and returns
// when it failed), a cleanupTestCase() of its own calls this one last.

#include "testlib/GtkEditorDesktop.h"

#include <QObject>

#include <memory>

namespace murvane::test {

class GtkEditorDesktopFixture : public QObject {
    Q_OBJECT

protected slots:
    void initTestCase();
    void cleanupTestCase();

protected:
    // Set between initTestCase() and cleanupTestCase().
    std::unique_ptr<GtkEditorDesktop> m_desktop;
};

} // namespace murvane::test
