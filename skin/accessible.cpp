#include "skin/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include "skin/button.h"
#include "skin/skin_window.h"
#include "skin/tempo_display.h"

namespace skin {
namespace {

// A link (a button to Qt) or a button whose right click opens a chooser.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(Button &button)
        : QAccessibleWidget(&button, button.kind() == Button::Kind::Link ? QAccessible::Link : QAccessible::Button)
    {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = button().kind() == Button::Kind::Link;
        s.pressed = button().isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        if (button().kind() == Button::Kind::OpensMenu)
            return {pressAction(), showMenuAction()};
        return {pressAction()};
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction()) {
            // As Qt's own buttons do it.
            button().animateClick();
        } else if (action == showMenuAction() && button().kind() == Button::Kind::OpensMenu) {
            // The chooser is modal: its event loop runs after the caller's
            // request has had its answer, not inside it. Not while the mouse
            // holds a press, and not while a modal window (the chooser
            // itself) is open: a right click could not reach the button then.
            QPointer<Button> target(&button());
            QMetaObject::invokeMethod(
                target,
                [target] {
                    if (target && target->onShowMenu && QGuiApplication::mouseButtons() == Qt::NoButton &&
                        !QGuiApplication::modalWindow())
                        target->onShowMenu();
                },
                Qt::QueuedConnection);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    Button &button() const { return static_cast<Button &>(*widget()); }
};

// The tempo display: a label whose text is read as text, read-only, without
// a caret, a selection or actions.
class DisplayAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DisplayAccessible(TempoDisplay &display) : QAccessibleWidget(&display, QAccessible::StaticText) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        // A display shows text, not a value in a range.
        return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString &shown = display().text();
        // -1 as the end means up to the end, as AT-SPI asks for it.
        if (endOffset < 0 || endOffset > shown.size())
            endOffset = static_cast<int>(shown.size());
        if (startOffset < 0 || startOffset >= endOffset)
            return {};
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(display().text().size()); }
    // The digits are not placed one by one; each stands for the whole display.
    QRect characterRect(int offset) const override
    {
        return offset >= 0 && offset < characterCount() ? rect() : QRect();
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return characterCount() > 0 && rect().contains(point) ? 0 : -1;
    }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const bool inside = offset >= 0 && offset < characterCount();
        *startOffset = inside ? 0 : -1;
        *endOffset = inside ? characterCount() : -1;
        return {};
    }

private:
    const TempoDisplay &display() const { return static_cast<const TempoDisplay &>(*widget()); }
};

// A skinned window: to Qt a plain widget (a client area), to a screen
// reader a window, whose child at a point is the topmost control there, as
// for the mouse (Qt's own answers the first one it lists, the bottommost).
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(SkinWindow &window) : QAccessibleWidget(&window, QAccessible::Window) {}

    QAccessibleInterface *childAt(int x, int y) const override
    {
        QWidget *control = widget()->childAt(widget()->mapFromGlobal(QPoint(x, y)));
        return control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    }
};

QAccessibleInterface *skinFactory(const QString &, QObject *object)
{
    // Neither class carries a meta-object of its own, so they are told apart
    // by their type. Owned by Qt's cache, which deletes an interface with its
    // widget.
    if (auto *button = dynamic_cast<Button *>(object); button && button->kind() != Button::Kind::Plain)
        return new ButtonAccessible(*button);
    if (auto *display = dynamic_cast<TempoDisplay *>(object))
        return new DisplayAccessible(*display);
    if (auto *window = dynamic_cast<SkinWindow *>(object))
        return new WindowAccessible(*window);
    return nullptr;
}

} // namespace

void useOwnAccessible(QWidget &widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(skinFactory);
        return true;
    }();
    (void)installed;
    // With a screen reader listening, Qt may have made and kept an interface
    // while the widget was still being built, before it was one of ours.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&widget);
    if (iface && !dynamic_cast<ButtonAccessible *>(iface) && !dynamic_cast<DisplayAccessible *>(iface) &&
        !dynamic_cast<WindowAccessible *>(iface)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        QAccessible::queryAccessibleInterface(&widget);
    }
}

} // namespace skin
