#include "skin/skin_window.h"

#include <stdexcept>

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWindow>

#include "skin/accessible.h"

namespace skin {
namespace {

int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return kLeftButton;
    case Qt::RightButton: return kRightButton;
    case Qt::MiddleButton: return kMiddleButton;
    default: return 0;
    }
}

int buttonState(Qt::MouseButtons buttons)
{
    int state = 0;
    if (buttons & Qt::LeftButton) state |= kLeftButton;
    if (buttons & Qt::RightButton) state |= kRightButton;
    if (buttons & Qt::MiddleButton) state |= kMiddleButton;
    return state;
}

std::unique_ptr<Control> makeControl(SkinWindow &window, const LayoutRow &row)
{
    switch (row.kind) {
    case Kind::Image: return std::make_unique<Image>(window, row);
    case Kind::Label: return std::make_unique<Label>(window, row);
    case Kind::Shape: return std::make_unique<Shape>(window, row);
    case Kind::Component: return std::make_unique<Component>(window, row);
    }
    throw std::logic_error("unknown control kind");
}

template <typename T>
T &as(Control &c, const char *name)
{
    if (auto *t = dynamic_cast<T *>(&c))
        return *t;
    throw std::logic_error(std::string("control of another kind: ") + name);
}

} // namespace

int shiftState(Qt::KeyboardModifiers m)
{
    int s = 0;
    if (m & Qt::ShiftModifier) s |= kShiftMask;
    if (m & Qt::ControlModifier) s |= kCtrlMask;
    if (m & Qt::AltModifier) s |= kAltMask;
    return s;
}

int virtualKeyCode(int qtKey)
{
    // Digits, capital letters and Space share their codes in both numberings.
    if (qtKey == Qt::Key_Space || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
        (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
    }
}

SkinWindow::SkinWindow(Layout layout, const char *facePicture, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), face_(loadPicture(facePicture))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A hint shows wherever the pointer rests, not only over the active
    // window; the controls' tooltip texts alone decide whether there is one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    controls_.reserve(layout.size());
    for (const LayoutRow &row : layout)
        controls_.push_back(makeControl(*this, row));
    adoptAccessible(*this);
}

SkinWindow::~SkinWindow() = default;

Control &SkinWindow::find(const char *name, int index) const
{
    const QString n = QString::fromLatin1(name);
    for (const auto &c : controls_)
        if (c->index() == index && c->name() == n)
            return *c;
    throw std::out_of_range(std::string("no control ") + name + "(" + std::to_string(index) + ")");
}

Image &SkinWindow::image(const char *name, int index) const { return as<Image>(find(name, index), name); }
Label &SkinWindow::label(const char *name, int index) const { return as<Label>(find(name, index), name); }
Shape &SkinWindow::shape(const char *name, int index) const { return as<Shape>(find(name, index), name); }

Control *SkinWindow::controlAt(QPoint pixel) const
{
    for (const auto &c : controls_)
        if (c->takesMouse() && c->pixelRect().contains(pixel))
            return c.get();
    return nullptr;
}

void SkinWindow::clickControl(Control &control)
{
    // Not while the mouse holds a press: that press owns the controls.
    if (captured_ || formCaptured_)
        return;
    const QRect r = control.pixelRect();
    const QPointF centre = QRectF(r).center();
    const QPointF screen = mapToGlobal(centre);
    const MouseArgs args{control.index(),
                         kLeftButton,
                         0,
                         static_cast<float>(centre.x() * kTwipsPerPixel),
                         static_cast<float>(centre.y() * kTwipsPerPixel),
                         static_cast<float>(screen.x() * kTwipsPerPixel),
                         static_cast<float>(screen.y() * kTwipsPerPixel)};
    // A handler may close this window; the rest of the click then goes
    // nowhere.
    QPointer<SkinWindow> alive(this);
    if (control.onMouseDown)
        control.onMouseDown(args);
    if (alive && control.onMouseUp)
        control.onMouseUp(args);
    if (alive && control.onClick)
        control.onClick(control.index());
}

float SkinWindow::leftTwips() const { return static_cast<float>(pos().x() * kTwipsPerPixel); }
float SkinWindow::topTwips() const { return static_cast<float>(pos().y() * kTwipsPerPixel); }

void SkinWindow::moveTwips(float left, float top)
{
    move(qRound(left / kTwipsPerPixel), qRound(top / kTwipsPerPixel));
}

void SkinWindow::setHeightTwips(float height)
{
    const int h = qRound(height / kTwipsPerPixel);
    // Fixed-size windows need their limits moved along.
    setMinimumHeight(qMin(minimumHeight(), h));
    setMaximumHeight(qMax(maximumHeight(), h));
    resize(width(), h);
}

void SkinWindow::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawPixmap(0, 0, face_);
    // Bottom of the stack first, so the topmost control is painted last.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (e->region().intersects((*it)->paintBounds()))
            (*it)->paint(p);
}

MouseArgs SkinWindow::argsFor(const QMouseEvent *e, int button, int index) const
{
    const QPointF p = e->position();
    const QPointF screen = e->globalPosition();
    return MouseArgs{index,
                     button,
                     shiftState(e->modifiers()),
                     static_cast<float>(p.x() * kTwipsPerPixel),
                     static_cast<float>(p.y() * kTwipsPerPixel),
                     static_cast<float>(screen.x() * kTwipsPerPixel),
                     static_cast<float>(screen.y() * kTwipsPerPixel)};
}

void SkinWindow::press(QMouseEvent *e)
{
    const int button = buttonCode(e->button());
    if (button == 0)
        return;
    // The first button of a press sequence picks the target; further buttons
    // pressed meanwhile go to the same one. A press with no other button held
    // starts a new sequence even when the last release never came here (a
    // modal dialog opened by the press took it).
    if (e->buttons() == e->button()) {
        captured_ = nullptr;
        formCaptured_ = false;
    }
    if (!captured_ && !formCaptured_) {
        captured_ = controlAt(e->position().toPoint());
        formCaptured_ = captured_ == nullptr;
    }
    if (captured_) {
        if (captured_->onMouseDown)
            captured_->onMouseDown(argsFor(e, button, captured_->index()));
    } else {
        formMouseDown(argsFor(e, button, -1));
        // Wayland lets no client move its window: a drag from the bare face
        // is handed to the compositor, which then owns the pointer.
        if (button == kLeftButton && e->buttons() == Qt::LeftButton && isVisible() && windowHandle() &&
            QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            windowHandle()->startSystemMove();
    }
}

void SkinWindow::mousePressEvent(QMouseEvent *e) { press(e); }

// The second press of a double click is a press like any other.
void SkinWindow::mouseDoubleClickEvent(QMouseEvent *e) { press(e); }

void SkinWindow::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pixel = e->position().toPoint();
    updatePointer(pixel);
    const int state = buttonState(e->buttons());
    if (formCaptured_ || (!captured_ && !controlAt(pixel)))
        formMouseMove(argsFor(e, state, -1));
}

void SkinWindow::mouseReleaseEvent(QMouseEvent *e)
{
    const int button = buttonCode(e->button());
    Control *target = captured_;
    const bool form = formCaptured_;
    if (e->buttons() == Qt::NoButton) {
        captured_ = nullptr;
        formCaptured_ = false;
    }
    if (button == 0)
        return;
    const QPoint pixel = e->position().toPoint();
    if (target) {
        if (target->onMouseUp)
            target->onMouseUp(argsFor(e, button, target->index()));
        // A click is a press and a release on the same control. The handler
        // above may have removed the window's controls; the target is only
        // used while it is still the control under the pointer.
        if (controlAt(pixel) == target && target->onClick)
            target->onClick(target->index());
    } else if (form) {
        formMouseUp(argsFor(e, button, -1));
        if (!controlAt(pixel) && rect().contains(pixel))
            formClick();
    }
}

void SkinWindow::keyPressEvent(QKeyEvent *e)
{
    // A held key repeats as release and press pairs; they count for nothing.
    if (!e->isAutoRepeat())
        formKeyDown(virtualKeyCode(e->key()), shiftState(e->modifiers()));
    const QString text = e->text();
    if (!text.isEmpty())
        formKeyPress(text.front());
}

void SkinWindow::keyReleaseEvent(QKeyEvent *e)
{
    if (!e->isAutoRepeat())
        formKeyUp(virtualKeyCode(e->key()), shiftState(e->modifiers()));
}

void SkinWindow::updatePointer(QPoint pixel)
{
    const Control *c = controlAt(pixel);
    const QCursor cursor = c ? c->effectiveCursor() : QCursor(Qt::ArrowCursor);
    if (cursor.shape() == Qt::BitmapCursor || cursor.shape() != this->cursor().shape())
        setCursor(cursor);
}

bool SkinWindow::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const Control *c = controlAt(help->pos());
        if (c && !c->toolTipText().isEmpty())
            QToolTip::showText(help->globalPos(), c->toolTipText(), this, c->pixelRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

} // namespace skin
