// Assistive technology for skinned windows. Their controls own no native
// window and no QObject, so Qt cannot see them; these interfaces put each
// control with a role into the window's accessible tree, by name and role,
// with a press action for the clickable ones and the number of a display.
#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>

namespace skin {

class Control;
class SkinWindow;

class ControlAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleValueInterface {
public:
    explicit ControlAccessible(Control &control) : control_(control) {}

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

    // A display: the number it shows.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    bool clickable() const;
    Control &control_;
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

// Tells assistive technology that a control's text or number has changed.
void announceChange(Control &control);

} // namespace skin
