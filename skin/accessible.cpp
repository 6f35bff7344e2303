#include "skin/accessible.h"

#include <vector>

#include <QAccessible>
#include <QMetaObject>

#include "skin/control.h"
#include "skin/skin_window.h"

namespace skin {
namespace {

QAccessibleInterface *skinFactory(const QString &, QObject *object)
{
    // Neither class carries a meta-object of its own, so they are told
    // apart by their type, not by the class name Qt passes. Owned by Qt's
    // cache, which deletes an interface with its widget.
    if (auto *window = dynamic_cast<SkinWindow *>(object))
        return new WindowAccessible(*window);
    if (auto *control = dynamic_cast<Control *>(object))
        return new ControlAccessible(*control);
    return nullptr;
}

QAccessible::Role qtRole(Role role)
{
    switch (role) {
    case Role::Button: return QAccessible::Button;
    case Role::Link: return QAccessible::Link;
    case Role::Text: return QAccessible::StaticText;
    case Role::Display: return QAccessible::StaticText;
    case Role::None: break;
    }
    return QAccessible::NoRole;
}

// The controls that appear in the tree, in layout order.
std::vector<Control *> exposed(const SkinWindow &window)
{
    std::vector<Control *> list;
    for (int i = 0; i < window.controlCount(); ++i) {
        Control &c = window.control(i);
        if (c.role() != Role::None)
            list.push_back(&c);
    }
    return list;
}

} // namespace

ControlAccessible::ControlAccessible(Control &control) : QAccessibleWidget(&control, qtRole(control.role())) {}

Control &ControlAccessible::control() const { return static_cast<Control &>(*widget()); }

QString ControlAccessible::text(QAccessible::Text t) const
{
    // A display shows text, not a value in a range.
    if (t == QAccessible::Value)
        return {};
    return QAccessibleWidget::text(t);
}

QAccessible::State ControlAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (control().role() == Role::Link)
        s.linked = true;
    if (display())
        s.readOnly = true;
    return s;
}

void *ControlAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ActionInterface)
        return clickable() ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    if (t == QAccessible::TextInterface && display())
        return static_cast<QAccessibleTextInterface *>(this);
    return nullptr;
}

bool ControlAccessible::clickable() const
{
    return control().role() == Role::Button || control().role() == Role::Link;
}

QStringList ControlAccessible::actionNames() const
{
    if (!clickable())
        return {};
    if (control().rightPressOpensMenu())
        return {pressAction(), showMenuAction()};
    return {pressAction()};
}

void ControlAccessible::doAction(const QString &actionName)
{
    if (!clickable())
        return;
    if (actionName == pressAction()) {
        control().clickAtCentre(kLeftButton);
    } else if (actionName == showMenuAction() && control().rightPressOpensMenu()) {
        // The chooser is modal: its event loop runs after the caller's
        // request has had its answer, not inside it.
        Control *target = &control();
        QMetaObject::invokeMethod(target, [target] { target->clickAtCentre(kRightButton); }, Qt::QueuedConnection);
    }
}

bool ControlAccessible::display() const { return control().role() == Role::Display; }

QString ControlAccessible::shownText() const
{
    if (!display())
        return {};
    auto *label = dynamic_cast<const Label *>(&control());
    return label ? label->caption() : QString();
}

QString ControlAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = shownText();
    // -1 as the end means up to the end, as AT-SPI asks for it.
    if (endOffset < 0 || endOffset > shown.size())
        endOffset = static_cast<int>(shown.size());
    if (startOffset < 0 || startOffset >= endOffset)
        return {};
    return shown.mid(startOffset, endOffset - startOffset);
}

// The digits are not placed one by one; each stands for the whole display.
QRect ControlAccessible::characterRect(int offset) const
{
    return offset >= 0 && offset < characterCount() ? rect() : QRect();
}

int ControlAccessible::offsetAtPoint(const QPoint &point) const
{
    return characterCount() > 0 && rect().contains(point) ? 0 : -1;
}

QString ControlAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    if (offset < 0 || offset >= characterCount())
        *startOffset = *endOffset = -1;
    return {};
}

WindowAccessible::WindowAccessible(SkinWindow &window) : QAccessibleWidget(&window, QAccessible::Window) {}

SkinWindow &WindowAccessible::skinWindow() const { return static_cast<SkinWindow &>(*widget()); }

int WindowAccessible::childCount() const { return static_cast<int>(exposed(skinWindow()).size()); }

QAccessibleInterface *WindowAccessible::child(int index) const
{
    const auto list = exposed(skinWindow());
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return QAccessible::queryAccessibleInterface(list[static_cast<std::size_t>(index)]);
}

int WindowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto list = exposed(skinWindow());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (child && child->object() == list[i])
            return static_cast<int>(i);
    return -1;
}

QAccessibleInterface *WindowAccessible::childAt(int x, int y) const
{
    Control *c = skinWindow().controlAt(skinWindow().mapFromGlobal(QPoint(x, y)));
    return c && c->role() != Role::None ? QAccessible::queryAccessibleInterface(c) : nullptr;
}

void adoptAccessible(SkinWindow &window)
{
    static const bool installed = [] {
        QAccessible::installFactory(skinFactory);
        return true;
    }();
    (void)installed;
    // Qt may have built and kept a plain widget's interface for the window or
    // a control while it was being built, before it was one (an event sent
    // then, as Qt 6.11 sends from QWidget's constructor, is resolved while a
    // client listens); replace those.
    const auto replacePlain = [](QObject *object, auto *ours) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
        if (iface && !dynamic_cast<decltype(ours)>(iface)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
            QAccessible::queryAccessibleInterface(object);
        }
    };
    replacePlain(&window, static_cast<WindowAccessible *>(nullptr));
    for (Control *c : exposed(window))
        replacePlain(c, static_cast<ControlAccessible *>(nullptr));
}

} // namespace skin
