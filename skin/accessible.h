// Assistive technology for skinned windows. Their controls own no native
// window and no QObject, so Qt cannot see them; these interfaces put each
// control with a role into the window's accessible tree, by name and role,
// with a press action for the clickable ones; a display is a label whose
// text is what it shows.
#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>

namespace skin {

class Control;
class SkinWindow;

class ControlAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleTextInterface {
public:
    explicit ControlAccessible(Control &control);

    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // Clickable controls: a press is a left click on the control.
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

    // The display's text as last announced; returns the text before.
    QString takeShownText();

private:
    bool clickable() const;
    bool display() const;
    QString shownText() const;
    Control &control_;
    QString announced_;
};

// The window itself: a plain widget to Qt, whose children are its controls.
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

// Makes Qt build a WindowAccessible for this window.
void adoptAccessible(SkinWindow &window);

// Tells assistive technology that a control's text has changed.
void announceChange(Control &control);

} // namespace skin
