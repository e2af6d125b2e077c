// A small text window that desktop tests drive from another process. It reports on stdout what
// happens to it and takes commands on stdin, one per line; texts are percent-encoded.
//   out: "ready", "text <field text>", "chord <ctrl+…>", "focus <name>"
//   in:  "copy-text <t>", "copy-text-image <t>", "focus <name>", "set <name> <t>", "activate",
//        "dialog" (a dialog of the window's own takes the focus), "close-dialog"
// Fields: "field" (plain), "secret" (password), "leaky-secret" (a password field that, like some
// toolkits, exposes its text to accessibility), "blank" (stays empty), "slider" (no text).

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSocketNotifier>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

// Each line is flushed at once, because stdout to the test is a pipe, where stdio would otherwise
// buffer whole blocks.
void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString decoded(const QByteArray &text)
{
    // Decodes percent-escapes as UTF-8 and leaves '+' as is, so a space in a text has to arrive as
    // %20.
    return QUrl::fromPercentEncoding(text);
}

// A 3×2 image whose PNG bytes are the same on every run.
QImage sampleImage()
{
    // A fixed size, format and set of pixels keep the image data identical between runs.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setPixel(1, 1, qRgb(0, 128, 255));
    return image;
}

// Its own class name lets our accessibility factory come before the generic widget one.
class LeakySecretField final : public QWidget {
    Q_OBJECT

public:
    // A plain QWidget, not a QLineEdit, so nothing shows the text on screen; only the accessible
    // interface below exposes the stored secret.
    explicit LeakySecretField(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("leaky-secret"));
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(20);
    }
    QString secret = QStringLiteral("hunter2");
};

class LeakySecretAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The EditableText role plus the passwordEdit state make it look like a password field to
    // accessibility clients.
    explicit LeakySecretAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = true;
        return state;
    }
    // Without returning this interface for TextInterface, clients could not reach the text methods
    // below.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        // The Value text returns the secret itself; other text types fall back to the widget's own
        // texts.
        return type == QAccessible::Value ? secret() : QAccessibleWidget::text(type);
    }

    // These text-interface stubs report no selection, a cursor at the end and no character
    // geometry; only the text reads return data.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return int(secret().size()); }
    void setCursorPosition(int) override {}
    // mid(start, end - start) returns the characters in [start, end).
    QString text(int start, int end) const override { return secret().mid(start, end - start); }
    int characterCount() const override { return int(secret().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = *end = 0;
        return {};
    }

private:
    QString secret() const { return static_cast<const LeakySecretField *>(widget())->secret; }
};

QAccessibleInterface *leakySecretFactory(const QString &, QObject *object)
{
    // Returning nullptr lets Qt try its other factories and built-in interfaces for every other
    // object.
    if (auto *field = dynamic_cast<LeakySecretField *>(object))
        return new LeakySecretAccessible(field);
    return nullptr;
}

class Window final : public QWidget {
public:
    Window()
    {
        auto *layout = new QVBoxLayout(this);
        // Object names serve as the field names for the focus and set commands and in the "focus"
        // reports.
        for (const char *name : {"field", "secret", "blank"}) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QString::fromLatin1(name));
            edit->setAccessibleName(QString::fromLatin1(name));
            layout->addWidget(edit);
        }
        // The initial text is set before textChanged is connected, so it is never reported. An
        // unset variable leaves the field empty.
        field()->setText(qEnvironmentVariable("MURVANE_TEXT_WINDOW_TEXT"));
        findChild<QLineEdit *>(QStringLiteral("secret"))->setEchoMode(QLineEdit::Password);
        layout->addWidget(new LeakySecretField(this));
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("slider"));
        slider->setValue(42);
        layout->addWidget(slider);

        // Only the plain field reports its text, percent-encoded so that each message stays on one
        // line.
        connect(field(), &QLineEdit::textChanged, this,
                [](const QString &text) { say("text " + QUrl::toPercentEncoding(text)); });
        // Reports each focus gain by object name, including the slider and the dialog's button.
        // Focus leaving the application (now is null) is not reported.
        connect(qApp, &QApplication::focusChanged, this, [](QWidget *, QWidget *now) {
            if (now)
                say("focus " + now->objectName().toUtf8());
        });
        // An application-wide filter sees key presses for any widget, the dialog's included.
        qApp->installEventFilter(this);
        setWindowTitle(QStringLiteral("Murvane text window"));
        resize(400, 200);
    }

    QLineEdit *field() const { return findChild<QLineEdit *>(QStringLiteral("field")); }

    void command(const QByteArray &line)
    {
        // Splits on single spaces, so arguments must be encoded without raw spaces. A missing part
        // reads as an empty array.
        const QList<QByteArray> parts = line.split(' ');
        const QByteArray verb = parts.value(0);
        if (verb == "copy-text") {
            QGuiApplication::clipboard()->setText(decoded(parts.value(1)));
        } else if (verb == "copy-text-image") {
            // The clipboard takes ownership of the QMimeData.
            auto *data = new QMimeData;
            data->setText(decoded(parts.value(1)));
            data->setImageData(sampleImage());
            QGuiApplication::clipboard()->setMimeData(data);
        } else if (verb == "focus") {
            // A name that matches no child is ignored.
            if (auto *widget = findChild<QWidget *>(QString::fromUtf8(parts.value(1))))
                widget->setFocus(Qt::OtherFocusReason);
        } else if (verb == "set") {
            if (auto *edit = findChild<QLineEdit *>(QString::fromUtf8(parts.value(1))))
                edit->setText(decoded(parts.value(2)));
        } else if (verb == "activate") {
            raise();
            activateWindow();
        } else if (verb == "dialog") {
            // The dialog is built once and then shown again, so its button keeps the same object
            // name.
            if (!m_dialog) {
                m_dialog = new QDialog(this);
                m_dialog->setWindowTitle(QStringLiteral("Murvane text dialog"));
                auto *button = new QPushButton(QStringLiteral("OK"), m_dialog);
                button->setObjectName(QStringLiteral("dialog-button"));
                (new QVBoxLayout(m_dialog))->addWidget(button);
            }
            m_dialog->show();
            m_dialog->raise();
            m_dialog->activateWindow();
        } else if (verb == "close-dialog") {
            if (m_dialog)
                m_dialog->hide();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees a key press again each time it propagates to a parent; only the copy
        // delivered to the focus widget counts.
        if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Skipping Control and Shift on their own means a bare modifier sends nothing. Ctrl+V
            // is reported as "chord ctrl+v".
            if (key->modifiers() & Qt::ControlModifier && key->key() != Qt::Key_Control && key->key() != Qt::Key_Shift)
                say("chord " + QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText).toLower().toUtf8());
        }
        // "ready" goes out once, at the first activation and after the field has focus, so a test
        // can type as soon as it reads it.
        if (event->type() == QEvent::WindowActivate && watched == this && !m_ready) {
            m_ready = true;
            field()->setFocus(Qt::ActiveWindowFocusReason);
            say("ready");
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    bool m_ready = false;
    QDialog *m_dialog = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QAccessible::installFactory(&leakySecretFactory);
    QApplication app(argc, argv);
    Window window;
    window.show();

    QByteArray pending;
    // A read may bring part of a line or several lines at once; pending keeps the tail until its
    // newline arrives.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            app.quit(); // the test went away
            return;
        }
        pending.append(buffer, count);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            // The newline is removed along with the line: "activate\nfoc" runs activate and keeps
            // "foc" for the next read.
            pending.remove(0, end + 1);
            window.command(line);
        }
    });
    return app.exec();
}

#include "TextWindow.moc"
