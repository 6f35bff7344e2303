// What Qt cannot say of a skinned window's controls by itself: their roles,
// a press that is the control's own click, Tap's show-menu action, the
// tempo display's text, and a window tree that leaves out the controls
// without a role (the pictures and the pressed-button overlay).
#pragma once

#include <QAccessibleWidget>

namespace skin {

class Control;
class SkinWindow;

class ControlAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ControlAccessible(Control &control);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // Buttons and links: a press is a left click on the control; a control
    // whose right press opens a chooser shows it for the show-menu action.
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // A display: its text, read-only, without a caret or selection.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return static_cast<int>(shownText().size()); }
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    Control &control() const;
    bool clickable() const;
    bool display() const;
    QString shownText() const;
};

// The window itself: a plain widget to Qt, whose children are the controls
// with a role, in layout order.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(SkinWindow &window);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    SkinWindow &skinWindow() const;
};

// Makes Qt build these interfaces for the window and its controls; once the
// controls are built.
void adoptAccessible(SkinWindow &window);

} // namespace skin
