#pragma once
// A real GTK text editor (mousepad) for the desktop tests, with its accessibility bridge loaded so
// it answers on the accessibility bus. It edits one file in a folder the test gives (a temporary
// home), keeps its settings in memory, and is stopped on destruction.

#include <QProcess>
#include <QString>

#include <optional>

namespace murvane {
class FocusedTextReader;
}

namespace murvane::test {

class GtkEditorProcess final {
public:
    GtkEditorProcess();
    ~GtkEditorProcess();
    GtkEditorProcess(const GtkEditorProcess &) = delete;
    GtkEditorProcess &operator=(const GtkEditorProcess &) = delete;

    // Starts the editor on `folder`/`fileName` and waits for its window; false with error() when it
    // does not show one.
    bool start(const QString &folder, const QString &fileName = QStringLiteral("note.txt"));
    void stop();
    QString error() const { return m_error; }

    qint64 pid() const { return m_process.processId(); }
    // Its window's X id, as xdotool prints it.
    QString window() const { return m_window; }
    QString filePath() const { return m_filePath; }

    // The editor's focused text as `reader` reads it, waiting up to `timeoutMs`; "(no answer)" when
    // none came, so a comparison that fails says so.
    std::optional<QString> focusedText(FocusedTextReader &reader, int timeoutMs = 5000) const;

private:
    QProcess m_process;
    QString m_window;
    QString m_filePath;
    QString m_error;
};

} // namespace murvane::test
