#include "skin/skin_window.h"

#include <stdexcept>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include "skin/accessible.h"

namespace skin {
namespace {

int buttonState(Qt::MouseButtons buttons)
{
    int state = 0;
    if (buttons & Qt::LeftButton) state |= kLeftButton;
    if (buttons & Qt::RightButton) state |= kRightButton;
    if (buttons & Qt::MiddleButton) state |= kMiddleButton;
    return state;
}

Control *makeControl(SkinWindow &window, const LayoutRow &row)
{
    switch (row.kind) {
    case Kind::Image: return new Image(window, row);
    case Kind::Label: return new Label(window, row);
    case Kind::Shape: return new Shape(window, row);
    case Kind::Component: return new Component(window, row);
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
    setFocusPolicy(Qt::StrongFocus);
    // A hint shows wherever the pointer rests, not only over the active
    // window; the controls' tooltip texts alone decide whether there is one.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    controls_.reserve(layout.size());
    for (const LayoutRow &row : layout)
        controls_.push_back(makeControl(*this, row));
    // The table is topmost first; Qt stacks a later sibling above an earlier.
    for (Control *c : controls_)
        c->lower();
    adoptAccessible(*this);
}

SkinWindow::~SkinWindow() = default;

Control &SkinWindow::find(const char *name, int index) const
{
    const QString n = QString::fromLatin1(name);
    for (Control *c : controls_)
        if (c->index() == index && c->name() == n)
            return *c;
    throw std::out_of_range(std::string("no control ") + name + "(" + std::to_string(index) + ")");
}

Image &SkinWindow::image(const char *name, int index) const { return as<Image>(find(name, index), name); }
Label &SkinWindow::label(const char *name, int index) const { return as<Label>(find(name, index), name); }
Shape &SkinWindow::shape(const char *name, int index) const { return as<Shape>(find(name, index), name); }

Control *SkinWindow::controlAt(QPoint pixel) const { return dynamic_cast<Control *>(childAt(pixel)); }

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

void SkinWindow::pictureChanged()
{
    // A hidden window paints nothing until it is shown, and then all of it.
    if (isVisible())
        picturesPending_ = true;
}

void SkinWindow::afterPictures(Control *control, std::function<void()> repaint)
{
    if (picturesPending_)
        afterPictures_.emplace_back(control, std::move(repaint));
    else
        repaint();
}

bool SkinWindow::event(QEvent *e)
{
    // Qt paints and flushes the window's dirty parts on this request.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::UpdateRequest) {
        picturesPending_ = false;
        const auto waiting = std::exchange(afterPictures_, {});
        for (const auto &[control, repaint] : waiting)
            if (control)
                repaint();
    }
    return handled;
}

void SkinWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawPixmap(0, 0, face_);
}

MouseArgs SkinWindow::argsFor(const QMouseEvent *e, int button) const
{
    return mouseArgs(-1, button, e, e->position());
}

// Only presses on the bare face come here; the second press of a double
// click is a press like any other (QWidget's default).
void SkinWindow::mousePressEvent(QMouseEvent *e)
{
    const int button = buttonCode(e->button());
    if (button == 0)
        return;
    faceMousePressed(argsFor(e, button));
    // Wayland lets no client move its window: a drag from the bare face
    // is handed to the compositor, which then owns the pointer.
    if (button == kLeftButton && e->buttons() == Qt::LeftButton && isVisible() && windowHandle() &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        windowHandle()->startSystemMove();
}

void SkinWindow::mouseMoveEvent(QMouseEvent *e) { faceMouseMoved(argsFor(e, buttonState(e->buttons()))); }

void SkinWindow::mouseReleaseEvent(QMouseEvent *e)
{
    const int button = buttonCode(e->button());
    if (button == 0)
        return;
    faceMouseReleased(argsFor(e, button));
    const QPoint pixel = e->position().toPoint();
    if (!controlAt(pixel) && rect().contains(pixel))
        faceClicked();
}

void SkinWindow::keyPressEvent(QKeyEvent *e)
{
    // A held key repeats as release and press pairs; they count for nothing.
    if (!e->isAutoRepeat())
        keyWentDown(virtualKeyCode(e->key()), shiftState(e->modifiers()));
    const QString text = e->text();
    if (!text.isEmpty())
        characterTyped(text.front());
}

void SkinWindow::keyReleaseEvent(QKeyEvent *e)
{
    if (!e->isAutoRepeat())
        keyWentUp(virtualKeyCode(e->key()), shiftState(e->modifiers()));
}

} // namespace skin
