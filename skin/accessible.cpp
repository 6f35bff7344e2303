#include "skin/accessible.h"

#include <QAccessible>

#include "skin/control.h"
#include "skin/skin_window.h"

namespace skin {
namespace {

QAccessibleInterface *skinFactory(const QString &, QObject *object)
{
    // Skin windows carry no meta-object of their own, so they are told
    // apart by their type, not by the class name Qt passes.
    if (auto *window = dynamic_cast<SkinWindow *>(object))
        return new WindowAccessible(*window); // owned by Qt's cache
    return nullptr;
}

// The controls that appear in the tree, in stacking order.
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

ControlAccessible::ControlAccessible(Control &control) : control_(control), announced_(shownText()) {}

QWindow *ControlAccessible::window() const { return control_.window().windowHandle(); }

QAccessibleInterface *ControlAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(&control_.window());
}

QString ControlAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return control_.accessibleName();
    case QAccessible::Value:
        // A display shows text, not a value in a range.
        return {};
    case QAccessible::Description:
        // The bubble help, when it is on.
        return control_.toolTipText();
    default:
        return {};
    }
}

QRect ControlAccessible::rect() const
{
    const QRect r = control_.pixelRect();
    return QRect(control_.window().mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role ControlAccessible::role() const
{
    switch (control_.role()) {
    case Role::Button: return QAccessible::Button;
    case Role::Link: return QAccessible::Link;
    case Role::Text: return QAccessible::StaticText;
    case Role::Display: return QAccessible::StaticText;
    case Role::None: break;
    }
    return QAccessible::NoRole;
}

QAccessible::State ControlAccessible::state() const
{
    QAccessible::State s;
    s.invisible = !control_.isVisible() || !control_.window().isVisible();
    if (control_.role() == Role::Link)
        s.linked = true;
    if (display())
        s.readOnly = true;
    return s;
}

void *ControlAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ActionInterface && clickable())
        return static_cast<QAccessibleActionInterface *>(this);
    if (t == QAccessible::TextInterface && display())
        return static_cast<QAccessibleTextInterface *>(this);
    return nullptr;
}

bool ControlAccessible::clickable() const
{
    return control_.role() == Role::Button || control_.role() == Role::Link;
}

QStringList ControlAccessible::actionNames() const
{
    return clickable() ? QStringList{pressAction()} : QStringList{};
}

void ControlAccessible::doAction(const QString &actionName)
{
    if (clickable() && actionName == pressAction())
        control_.window().clickControl(control_);
}

bool ControlAccessible::display() const { return control_.role() == Role::Display; }

QString ControlAccessible::shownText() const
{
    if (!display())
        return {};
    auto *label = dynamic_cast<const Label *>(&control_);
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

QString ControlAccessible::takeShownText()
{
    QString before = announced_;
    announced_ = shownText();
    return before;
}

WindowAccessible::WindowAccessible(SkinWindow &window) : QAccessibleWidget(&window, QAccessible::Window) {}

SkinWindow &WindowAccessible::skinWindow() const { return static_cast<SkinWindow &>(*widget()); }

int WindowAccessible::childCount() const { return static_cast<int>(exposed(skinWindow()).size()); }

QAccessibleInterface *WindowAccessible::child(int index) const
{
    const auto list = exposed(skinWindow());
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<std::size_t>(index)]->accessible();
}

int WindowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto list = exposed(skinWindow());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->accessible() == child)
            return static_cast<int>(i);
    return -1;
}

QAccessibleInterface *WindowAccessible::childAt(int x, int y) const
{
    const QPoint pixel = skinWindow().mapFromGlobal(QPoint(x, y));
    Control *c = skinWindow().controlAt(pixel);
    return c ? c->accessible() : nullptr;
}

void adoptAccessible(SkinWindow &window)
{
    static const bool installed = [] {
        QAccessible::installFactory(skinFactory);
        return true;
    }();
    (void)installed;
    // Qt may have cached a plain widget interface while the window was still
    // being built; replace it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&window);
    if (iface && !dynamic_cast<WindowAccessible *>(iface)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        QAccessible::queryAccessibleInterface(&window);
    }
}

void announceChange(Control &control)
{
    QAccessibleInterface *iface = control.accessible();
    if (!iface)
        return;
    if (control.role() == Role::Display) {
        // The name says what the display is; its text is the new reading.
        auto *display = static_cast<ControlAccessible *>(iface);
        const QString before = display->takeShownText();
        QAccessibleTextUpdateEvent event(iface, 0, before, display->text(0, -1));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleEvent event(iface, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace skin
