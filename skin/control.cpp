#include "skin/control.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>

#include "skin/skin_window.h"

namespace skin {
int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return kLeftButton;
    case Qt::RightButton: return kRightButton;
    case Qt::MiddleButton: return kMiddleButton;
    default: return 0;
    }
}

MouseArgs mouseArgs(int index, int button, const QMouseEvent *e, QPointF inWindow)
{
    const QPointF screen = e->globalPosition();
    return MouseArgs{index,
                     button,
                     shiftState(e->modifiers()),
                     static_cast<float>(inWindow.x() * kTwipsPerPixel),
                     static_cast<float>(inWindow.y() * kTwipsPerPixel),
                     static_cast<float>(screen.x() * kTwipsPerPixel),
                     static_cast<float>(screen.y() * kTwipsPerPixel)};
}

QPixmap loadPicture(const char *resource)
{
    const QString path = QString::fromLatin1(resource);
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        QString large = path;
        large.insert(large.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
        QPixmap pixmap(large);
        if (!pixmap.isNull()) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(path);
}

Control::Control(SkinWindow &window, const LayoutRow &row)
    : QWidget(&window),
      window_(window),
      name_(QString::fromLatin1(row.name)),
      index_(row.index),
      kind_(row.kind),
      heightTwips_(row.height),
      role_(row.role),
      rightPressOpensMenu_(row.rightPressOpensMenu)
{
    setGeometry(row.left / kTwipsPerPixel, row.top / kTwipsPerPixel, row.width / kTwipsPerPixel,
                row.height / kTwipsPerPixel);
    setFocusPolicy(Qt::NoFocus);
    // The window below shows through wherever the control paints nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    // A control swallows the mouse: nothing it gets reaches the window.
    setAttribute(Qt::WA_NoMousePropagation);
    if (!row.visible)
        setVisible(false);
    if (row.accessibleName)
        setAccessibleName(QString::fromUtf8(row.accessibleName));
    if (row.cursor) {
        // X takes the hot spot in the pixels of the picture it is given,
        // which are twice as many in the large one.
        const QPixmap picture = loadPicture(row.cursor);
        const qreal ratio = picture.devicePixelRatio();
        mouseIcon_ = QCursor(picture, qRound(row.cursorHotX * ratio), qRound(row.cursorHotY * ratio));
        pointerKind_ = PointerKind::Custom;
        applyPointer();
    }
}

bool Control::setToolTipText(const QString &text)
{
    if (!canCarryToolTip())
        return false;
    setToolTip(text);
    return true;
}

void Control::setMousePointer(PointerKind kind)
{
    pointerKind_ = kind;
    applyPointer();
}

void Control::setMouseIcon(const std::optional<QCursor> &icon)
{
    mouseIcon_ = icon;
    applyPointer();
}

void Control::applyPointer()
{
    if (pointerKind_ == PointerKind::Custom && mouseIcon_)
        setCursor(*mouseIcon_);
    else
        unsetCursor();
}

MouseArgs Control::argsFor(const QMouseEvent *e, int button) const
{
    return mouseArgs(index_, button, e, e->position() + QPointF(pos()));
}

// Qt gives a press, and the moves and the release of its buttons, to the
// widget that took the first button of the press.
void Control::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    const int button = buttonCode(e->button());
    if (button != 0 && onMouseDown)
        onMouseDown(argsFor(e, button));
}

void Control::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    const int button = buttonCode(e->button());
    if (button == 0)
        return;
    QPointer<Control> alive(this);
    const QPoint inWindow = e->position().toPoint() + pos();
    if (onMouseUp)
        onMouseUp(argsFor(e, button));
    // A click is a press and a release on the same control, the topmost
    // under the pointer. The handler above may have closed the window.
    if (alive && onClick && parentWidget()->childAt(inWindow) == this)
        onClick(index_);
}

void Control::mouseMoveEvent(QMouseEvent *e) { e->accept(); }

void Control::clickAtCentre(int button)
{
    // Not while the mouse holds a press: that press owns the controls.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    const QPointF centre = QRectF(geometry()).center();
    const QPointF screen = parentWidget()->mapToGlobal(centre);
    const MouseArgs args{index_,
                         button,
                         0,
                         static_cast<float>(centre.x() * kTwipsPerPixel),
                         static_cast<float>(centre.y() * kTwipsPerPixel),
                         static_cast<float>(screen.x() * kTwipsPerPixel),
                         static_cast<float>(screen.y() * kTwipsPerPixel)};
    // A handler may close this window; the rest of the click then goes
    // nowhere.
    QPointer<Control> alive(this);
    if (onMouseDown)
        onMouseDown(args);
    if (alive && onMouseUp)
        onMouseUp(args);
    if (alive && onClick)
        onClick(index_);
}

Image::Image(SkinWindow &window, const LayoutRow &row) : Control(window, row)
{
    if (row.picture)
        setPicture(loadPicture(row.picture));
}

void Image::setPicture(const QPixmap &picture)
{
    // Pixmaps share their data, so this copies no pixels.
    if (picture_.cacheKey() == picture.cacheKey())
        return;
    picture_ = picture;
    update();
    skinWindow().pictureChanged();
}

void Image::paintEvent(QPaintEvent *)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

Label::Label(SkinWindow &window, const LayoutRow &row)
    : Control(window, row),
      caption_(row.caption ? QString::fromUtf8(row.caption) : QString()),
      namedByCaption_(row.accessibleName == nullptr),
      align_(row.style.align),
      wordWrap_(row.style.wordWrap)
{
    if (row.style.hasColour)
        colour_ = QColor::fromRgb(row.style.rgb);
    if (row.style.fontFamily) {
        QFont f(QString::fromLatin1(row.style.fontFamily));
        // Point sizes are given for 96 dpi; pixel sizes keep the face the same
        // size on every screen.
        f.setPixelSize(static_cast<int>(row.style.pointSize * 96.0 / 72.0 + 0.5));
        f.setWeight(static_cast<QFont::Weight>(row.style.weight));
        setFont(f);
    }
    if (namedByCaption_ && role() != Role::None)
        setAccessibleName(caption_);
}

// Labels without a colour of their own follow the window's.
QColor Label::colour() const { return colour_ ? *colour_ : palette().color(QPalette::WindowText); }

void Label::setCaption(const QString &caption)
{
    if (caption_ == caption)
        return;
    const QString before = caption_;
    const QRect shownInk = ink();
    caption_ = caption;
    ink_.reset();
    // Both the glyphs on the screen and the new ones are repainted, once the
    // pictures that changed with them are there; the new ones are measured
    // then.
    if (!repaintPending_) {
        repaintPending_ = true;
        shownInk_ = shownInk;
        skinWindow().afterPictures(this, [this] {
            repaintPending_ = false;
            update(shownInk_.united(ink()));
        });
    }
    if (role() == Role::None)
        return;
    if (namedByCaption_) {
        // Qt announces the new name (the switch's text).
        setAccessibleName(caption_);
    } else if (role() == Role::Display) {
        // The name says what the display is; its text is the new reading.
        QAccessibleTextUpdateEvent event(this, 0, before, caption_);
        QAccessible::updateAccessibility(&event);
    }
}

void Label::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange)
        ink_.reset();
    QWidget::changeEvent(e);
}

void Label::paintEvent(QPaintEvent *e)
{
    // The tempo label reaches into the tap button, whose every press
    // repaints that strip; its digits end above it, and a paint that misses
    // them lays out no text. While the new caption waits for its repaint,
    // which covers both its glyphs and the old ones, a part of the label that
    // misses the old ones is left to that repaint: the press's frame measures
    // no text.
    if (caption_.isEmpty())
        return;
    const QRegion &region = e->region();
    if (repaintPending_ ? !region.intersects(shownInk_) && !(QRegion(rect()) - region).isEmpty()
                        : !region.intersects(ink()))
        return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(colour());
    p.drawText(rect(), textFlags(), caption_);
}

int Label::textFlags() const
{
    int flags = Qt::AlignTop | (align_ == HAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft);
    if (wordWrap_)
        flags |= Qt::TextWordWrap;
    return flags;
}

QRect Label::ink() const
{
    if (caption_.isEmpty())
        return QRect();
    if (!ink_) {
        const QFontMetrics fm(font());
        const QRect box = rect();
        QRect glyphs;
        if (wordWrap_ || caption_.contains(u'\n')) {
            glyphs = fm.boundingRect(box, textFlags(), caption_);
        } else {
            const int advance = fm.horizontalAdvance(caption_);
            const int left = align_ == HAlign::Center ? (box.width() - advance) / 2 : 0;
            glyphs = fm.tightBoundingRect(caption_).translated(left, fm.ascent());
        }
        // A margin for anti-aliasing and hinting.
        ink_ = glyphs.adjusted(-2, -2, 2, 2) & box;
    }
    return *ink_;
}

} // namespace skin
