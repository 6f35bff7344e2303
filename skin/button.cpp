#include "skin/button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "skin/accessible.h"
#include "skin/picture.h"
#include "skin/skin_window.h"

namespace skin {
namespace {

bool isMouseButton(Qt::MouseButton b) { return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton; }

} // namespace

void applyTextStyle(QWidget &widget, const TextStyle &style)
{
    if (style.hasColour) {
        QPalette pal = widget.palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgb(style.rgb));
        widget.setPalette(pal);
    }
    if (style.fontFamily) {
        QFont f(QString::fromLatin1(style.fontFamily));
        // Point sizes are given for 96 dpi; pixel sizes keep the face the same
        // size on every screen.
        f.setPixelSize(static_cast<int>(style.pointSize * 96.0 / 72.0 + 0.5));
        f.setWeight(static_cast<QFont::Weight>(style.weight));
        widget.setFont(f);
    }
}

Button::Button(SkinWindow &window, const ButtonRow &row, Kind kind)
    : QAbstractButton(&window),
      window_(window),
      kind_(kind),
      textFlags_(Qt::AlignTop | (row.style.centred ? Qt::AlignHCenter : Qt::AlignLeft) |
                 (row.style.wordWrap ? Qt::TextWordWrap : 0))
{
    setGeometry(row.place);
    // The window gets every key.
    setFocusPolicy(Qt::NoFocus);
    // The face shows through wherever the button paints nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    if (row.restPicture)
        rest_ = loadPicture(row.restPicture);
    if (row.pressedPicture)
        pressed_ = loadPicture(row.pressedPicture);
    if (row.caption)
        setText(QString::fromUtf8(row.caption));
    applyTextStyle(*this, row.style);
    if (row.accessibleName)
        setAccessibleName(QString::fromUtf8(row.accessibleName));
    // Links use their caption as their name, which Qt gives only buttons.
    if (kind == Kind::Link)
        setAccessibleName(text());

    // The press action of assistive technology animates a click: a press,
    // and a release and click a moment later.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (onPress)
            onPress(Qt::LeftButton);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        if (onRelease)
            onRelease(Qt::LeftButton);
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onClick)
            onClick();
    });
    if (kind != Kind::Plain)
        useOwnAccessible(*this);
}

void Button::setLook(Look look)
{
    if (look_ == look)
        return;
    look_ = look;
    // An opaque picture covers the face: only the picture is painted.
    const QPixmap *shown = shownPicture();
    setAttribute(Qt::WA_OpaquePaintEvent, shown && !shown->hasAlphaChannel());
    update();
    window_.pictureChanged();
}

void Button::setPressedPicture(const QPixmap &picture)
{
    pressed_ = picture;
    if (look_ == Look::Pressed)
        update();
}

const QPixmap *Button::shownPicture() const
{
    const QPixmap *shown = look_ == Look::Pressed ? &pressed_ : look_ == Look::Rest ? &rest_ : nullptr;
    return shown && !shown->isNull() ? shown : nullptr;
}

void Button::paintEvent(QPaintEvent *)
{
    const QPixmap *shown = shownPicture();
    if (!shown && text().isEmpty())
        return;
    QPainter p(this);
    if (shown)
        p.drawPixmap(0, 0, *shown);
    if (!text().isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), textFlags_, text());
    }
}

// Qt gives a press, and the moves and the release of its buttons, to the
// widget that took the first button of the press. A button swallows them all.
void Button::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    if (isMouseButton(e->button()) && onPress)
        onPress(e->button());
}

void Button::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    if (!isMouseButton(e->button()))
        return;
    const QPoint at = e->position().toPoint();
    QPointer<Button> alive(this);
    if (onRelease)
        onRelease(e->button());
    // The handler above may have closed the window.
    if (alive && onClick && rect().contains(at) && parentWidget()->childAt(mapToParent(at)) == this)
        onClick();
}

void Button::mouseMoveEvent(QMouseEvent *e) { e->accept(); }

} // namespace skin
